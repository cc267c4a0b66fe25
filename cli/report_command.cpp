/*
 * Adds the report subcommand and runs it: a folder of input files becomes one XHTML page. addTo
 * binds the options to members by reference and installs a callback that puts the result of
 * execute into the caller's status, so both the object and that status must outlive the parsing.
 * execute computes the run first, then appends the loads over a flow record and the field data
 * when their files were given, and renders last. A Failure on the way is printed and turned into
 * exitRefused.
 */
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
    record.addTo(*command, false);

    addFieldDataOptions(*command);
    command->callback([this, &status] { status = execute(); });
}

int ReportCommand::execute() const {
    const StudyOptions options = section.studyOptions();
    const std::string in = folderOf(directory);
    // The default page goes into the input folder, while a given --out is used as it stands and is
    // not joined to DIR.
    const std::string path = out.empty() ? pathIn(in, "report.html") : out;
    try {
        report::RunRecord run = report::computeRun(in, options);
        printWarnings(run.warnings);

        // The loads over a gauge's flow record.
        if (!record.flows.empty()) {
            // Built from the same folder and options as the run above, so the loads rest on the
            // same section as the rest of the page.
            SectionStudy study(in, options);
            const FlowRecord flowRecord = readFlowRecordFile(record.flows, record.recordOptions());
            const YieldResult loads = computeYield(
                flowRecord, capacitiesOverRecord(study, flowRecord), record.yieldOptions());
            run.extraSections.push_back(report::flowRecordSection(flowRecord, loads));
        }

        // Field data.
        if (std::optional<report::PageSection> field = fieldData(in, options)) {
            run.extraSections.push_back(std::move(*field));
        }
        // Rendering waits until both optional sections are in, so a refused flow record or
        // gaugings file leaves no new page behind.
        writeTextFile(path, report::renderReport(run));
        std::cout << "Report written to " << path << std::endl;
        // A run that stopped early still gets its page, but the status is exitRefused, so that
        // status alone does not mean that no page was written.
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
    // needs looks the other option up by name when it is called, so --gaugings has to be
    // registered before this.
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
    // The count decides, not the value, because 0 is both the default and a valid datum:
    // "--stage-datum 0" passes 0.0, leaving the option out passes nullopt.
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
