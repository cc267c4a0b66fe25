// tallorn: the stage-discharge table, hydraulics and bedload transport capacity of a surveyed
// river section, for any folder and any discharges, with roughness fitted to gaugings,
// formulas scored against measured bedload and loads over a gauge's flow record.

#include "apps/tallorn/subcommands.hpp"
#include "util/parallel.hpp"
#include "util/part_files.hpp"

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#ifndef TALLORN_VERSION
// The build may define this as a string literal; without it the version line reads "tallorn
// unknown".
#define TALLORN_VERSION "unknown"
#endif

namespace {

std::string versionText() {
    std::string text = std::string("tallorn ") + TALLORN_VERSION;
#ifdef TALLORN_COMMIT
    // Adjacent literals are joined at compile time, so the macro must itself be a string literal.
    text += " (commit " TALLORN_COMMIT ")";
#endif
    return text;
}

int runCommand(int argc, char** argv) {
    CLI::App app("Bedload transport capacity of a surveyed river section.", "tallorn");
    app.set_version_flag("--version", versionText());
    app.require_subcommand(1);
    app.footer("Run `tallorn help SUBCOMMAND` or `tallorn SUBCOMMAND --help` for the options of "
               "a subcommand. Messages and warnings go to standard error.");

    int status = tallorn::cli::exitOk;
    tallorn::cli::Subcommands subcommands;
    // The usual command line names its subcommand first: only that one is built. Any other
    // (the help, the version, a wrong name) is parsed among all of them.
    if (argc < 2 || !subcommands.addNamed(app, status, argv[1])) {
        subcommands.addTo(app, status);
    }

    std::string topic;
    CLI::App* help = app.add_subcommand("help", "Show the options of a subcommand");
    help->add_option("SUBCOMMAND", topic, "run, report, fit, yield, regional, section");
    help->callback([&] {
        if (topic.empty()) {
            std::cout << app.help();
            return;
        }
        CLI::App* sub = nullptr;
        try {
            sub = app.get_subcommand(topic);
        } catch (const CLI::OptionNotFound&) {
        }
        if (sub == nullptr || sub == help) {
            std::cerr << "tallorn: no subcommand " << topic << "\n";
            status = tallorn::cli::exitCommandLine;
            return;
        }
        std::cout << sub->help("tallorn");
    });

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return tallorn::cli::exitCommandLine;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // A result being written when the run is interrupted leaves no temporary file behind.
    tallorn::removePartsOnSignals();
    // The threads of one stage serve the next (a yield's capacities, summaries and tables).
    tallorn::keepWorkerThreads();
    try {
        return runCommand(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "tallorn: " << error.what() << std::endl;
        return 1;
    }
}
