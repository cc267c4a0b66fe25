#include "cli/report_command.hpp"

#include "output/csv_table.hpp"
#include "report/page.hpp"
#include "report/record.hpp"
#include "util/error.hpp"
#include "util/files.hpp"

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
    command->callback([this, &status] { status = execute(); });
}

int ReportCommand::execute() const {
    const StudyOptions options = section.studyOptions();
    const std::string in = folderOf(directory);
    const std::string path = out.empty() ? pathIn(in, "report.html") : out;
    try {
        const report::RunRecord run = report::computeRun(in, options);
        printWarnings(run.warnings);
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
