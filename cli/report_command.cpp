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

} // namespace tallorn::cli
