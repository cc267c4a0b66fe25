#include "cli/report_command.hpp"

#include "flowrecord/flow_record.hpp"
#include "output/csv_table.hpp"
#include "report/flow_figures.hpp"
#include "report/page.hpp"
#include "report/record.hpp"
#include "study/record_capacities.hpp"
#include "util/error.hpp"
#include "util/files.hpp"
#include "yield/yield.hpp"

#include <iostream>

// Field data.
#include "calibration/fit.hpp"
#include "field/measurements.hpp"
#include "report/field_figures.hpp"

#include <optional>
#include <utility>

namespace tallorn::cli {

void ReportCommand::addTo(CLI::App& app, int& status) {
    CLI::App* command = app.add_subcommand(
        "report", "Write one self-contained XHTML page of a run: the section, the rating curve, "
                  "the transport of every formula, the hydraulics and the threshold discharges");
    command->add_option("DIR", directory,
                        "Folder with flowData.dat, crosssection1.dat and crosssection2.dat "
                        "(default: the working folder)");
    command->add_option("--out", out, "The page to write (default: DIR/report.html)");
    section.addTo(*command);

    // The loads over a gauge's flow record.
    command->add_option("--flows", flows,
                        "Flow record of a gauge: adds its loads to the page (a header line, then "
                        "a date and the discharges on each line)");
    command
        ->add_option("--units", units,
                     "Unit of the discharge column of --flows (default: read from its header "
                     "name)")
        ->check(CLI::IsMember({"m3/s", "cfs"}));
    command->add_option("--column", column,
                        "Header name of the discharge column of --flows (default: the second "
                        "column)");
    command
        ->add_option("--year-start", yearStart,
                     "Month (1 to 12) on whose 1st the hydrological year starts")
        ->check(CLI::Range(1u, 12u));
    command->add_option("--classes", classes, "Discharge classes of equal width")
        ->check(CLI::PositiveNumber);
    command
        ->add_option("--porosity", porosity,
                     "Porosity of the deposited bed, to turn the solid volume into bulk")
        ->check(CLI::Validator(
            [](std::string& text) {
                double p = 0.0;
                if (!CLI::detail::lexical_cast(text, p) || !(p >= 0.0 && p < 1.0)) {
                    return std::string("the porosity must be at least 0 and less than 1");
                }
                return std::string();
            },
            "0<=P<1"));
    for (const char* name : {"--units", "--column", "--year-start", "--classes", "--porosity"}) {
        command->get_option(name)->needs("--flows");
    }

    addFieldDataOptions(*command);
    command->callback([this, &status] { status = execute(); });
}

int ReportCommand::execute() const {
    const StudyOptions options = section.studyOptions();
    const std::string in = folderOf(directory);
    const std::string path = out.empty() ? pathIn(in, "report.html") : out;
    try {
        report::RunRecord run = report::computeRun(in, options);
        printWarnings(run.warnings);

        // The loads over a gauge's flow record.
        if (!flows.empty()) {
            SectionStudy study(in, options);
            FlowRecordOptions recordOptions;
            recordOptions.unit = units == "m3/s"  ? DischargeUnit::cubicMetresPerSecond
                                 : units == "cfs" ? DischargeUnit::cubicFeetPerSecond
                                                  : DischargeUnit::fromColumnName;
            recordOptions.column = column;
            const FlowRecord record = readFlowRecordFile(flows, recordOptions);
            YieldOptions yieldOptions;
            yieldOptions.yearStartMonth = yearStart;
            yieldOptions.classes = classes;
            yieldOptions.porosity = porosity;
            const YieldResult loads =
                computeYield(record, capacitiesOverRecord(study, record), yieldOptions);
            run.extraSections.push_back(report::flowRecordSection(record, loads));
        }

        // Field data.
        if (std::optional<report::PageSection> field = fieldData(in, options)) {
            run.extraSections.push_back(std::move(*field));
        }
        writeTextFile(path, report::renderReport(run));
        std::cout << "Report written to " << path << std::endl;
        if (!run.stopReason.empty()) {
            printError(run.stopReason);
            return exitRefused;
        }
        return exitOk;
    } catch (const Failure& failure) {
        printError(failure.message());
        return exitRefused;
    }
}

// Field data: the gaugings and samples against the fitted laws, as `tallorn fit` computes them.

void ReportCommand::addFieldDataOptions(CLI::App& command) {
    command.add_option("--gaugings", gaugings,
                       "Gaugings: discharge (m3/s) and water-surface elevation (m) a line; adds "
                       "the section \"Field data\" with the fitted main-channel roughness");
    command
        .add_option("--samples", samples,
                    "Bedload samples: discharge (m3/s) and load of the section (kg/s) a "
                    "line, scored in the section \"Field data\"")
        ->needs("--gaugings");
    stageDatumOption =
        command
            .add_option("--stage-datum", stageDatum,
                        "The gaugings give stages above this elevation (m) instead of water "
                        "surfaces")
            ->needs("--gaugings");
}

std::optional<report::PageSection> ReportCommand::fieldData(const std::string& in,
                                                            const StudyOptions& options) const {
    if (gaugings.empty()) {
        return std::nullopt;
    }
    calibration::SectionFit study(in, options);
    const std::optional<double> datum = stageDatumOption != nullptr && stageDatumOption->count() > 0
                                            ? std::optional<double>(stageDatum)
                                            : std::nullopt;
    calibration::FieldData field;
    field.gaugingsFile = gaugings;
    field.samplesFile = samples;
    field.gaugings = readGaugingsFile(gaugings, datum);
    if (!samples.empty()) {
        field.samples = readSamplesFile(samples);
    }
    const calibration::FitResult fit = study.fit(field);
    return report::fieldDataSection(fit, field);
}

} // namespace tallorn::cli
