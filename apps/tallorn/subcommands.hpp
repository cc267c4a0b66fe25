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

#include <string_view>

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

    // Adds only the subcommand called `name` to `app` and returns true, or adds none and returns
    // false when no subcommand is called so. A command line that starts with a subcommand's
    // name parses into it alone, as among all of them (at most one subcommand runs), without the
    // options of the others being built first.
    bool addNamed(CLI::App& app, int& status, std::string_view name) {
        if (name == "run") {
            run.addTo(app, status);
        } else if (name == "report") {
            report.addTo(app, status);
        } else if (name == "fit") {
            fit.addTo(app, status);
        } else if (name == "yield") {
            yield.addTo(app, status);
        } else if (name == "regional") {
            regional.addTo(app, status);
        } else if (name == "section") {
            section.addTo(app, status);
        } else {
            return false;
        }
        return true;
    }
};

} // namespace tallorn::cli
