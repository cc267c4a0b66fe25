#pragma once

#include "cli/common_options.hpp"

#include <string>

namespace tallorn::cli {

// tallorn yield [DIR] --flows FILE [--units U] [--column NAME] [--year-start MONTH]
//               [--classes N] [--porosity P] [--out DIR]
// The bedload carried past the section over a gauge's flow record: per day (step), per
// hydrological year, per discharge class, with the mean annual load and the effective discharge.
struct YieldCommand {
    std::string directory = ".";
    std::string flows;
    std::string units;  // "m3/s", "cfs"; empty: from the header name of the discharge column
    std::string column; // header name of the discharge column; empty: the second column
    unsigned yearStart = 10;
    std::size_t classes = 25;
    double porosity = 0.3;
    std::string out;
    SectionOptions section;

    void addTo(CLI::App& app, int& status);
    int execute() const;
};

} // namespace tallorn::cli
