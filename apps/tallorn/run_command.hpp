#pragma once

#include "apps/tallorn/common_options.hpp"
#include "apps/tallorn/regional_options.hpp"

#include <string>

namespace tallorn::cli {

// tallorn run [DIR] [--out DIR] [--formula KEY] [--discharges LIST] [--k-main K]
// [--resistance constant|vpe] [--d84 MM] [--grain-sizes FILE] [--lookup solved|release] [--quiet]
// [--calibration FILE [--use LAW/FORMULA/CALIBRATION]]
struct RunCommand {
    std::string directory = ".";
    std::string out;
    std::string discharges;
    std::string lookup = "solved";
    bool quiet = false;
    SectionOptions section;
    CalibrationArguments calibration;
    RegionalArguments regional;

    void addTo(CLI::App& app, int& status);
    int execute() const;
};

} // namespace tallorn::cli
