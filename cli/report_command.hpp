#pragma once

#include "cli/common_options.hpp"

#include <string>

namespace tallorn::cli {

// tallorn report [DIR] [--out FILE]: one self-contained XHTML page of a run.
//   [--flows FILE [--units U] [--column NAME] [--year-start MONTH] [--classes N] [--porosity P]]
//   adds the loads over a gauge's flow record.
struct ReportCommand {
    std::string directory = ".";
    std::string out;
    SectionOptions section;

    // The loads over a gauge's flow record, shown when --flows is given.
    std::string flows;
    std::string units;  // "m3/s", "cfs"; empty: from the header name of the discharge column
    std::string column; // header name of the discharge column; empty: the second column
    unsigned yearStart = 10;
    std::size_t classes = 25;
    double porosity = 0.3;

    void addTo(CLI::App& app, int& status);
    int execute() const;
};

} // namespace tallorn::cli
