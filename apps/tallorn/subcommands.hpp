#pragma once

// The subcommands of `tallorn` on one command line, for the program and for the tests
// that parse a command line as it does.

#include "apps/tallorn/fit_command.hpp"
#include "apps/tallorn/regional_command.hpp"
#include "apps/tallorn/report_command.hpp"
#include "apps/tallorn/run_command.hpp"
#include "apps/tallorn/section_command.hpp"
#include "apps/tallorn/yield_command.hpp"

#include <CLI/CLI.hpp>

namespace tallorn::cli {

// Each subcommand's options and callback; the callbacks keep references into the object, which
// must stay where it is while `app` parses.
struct Subcommands {
    RunCommand run;
    ReportCommand report;
    FitCommand fit;
    YieldCommand yield;
    RegionalCommand regional;
    SectionCommand section;

    Subcommands() = default;
    Subcommands(const Subcommands&) = delete;
    Subcommands& operator=(const Subcommands&) = delete;

    // Adds run, report, fit, yield, regional and section to `app`; the one that runs sets `status`.
    void addTo(CLI::App& app, int& status) {
        run.addTo(app, status);
        report.addTo(app, status);
        fit.addTo(app, status);
        yield.addTo(app, status);
        regional.addTo(app, status);
        section.addTo(app, status);
    }
};

} // namespace tallorn::cli
