#pragma once

#include "cli/common_options.hpp"

#include <string>

namespace tallorn::cli {

// tallorn fit [DIR] --gaugings FILE [--samples FILE] [--stage-datum Z] [--out DIR]
// The main-channel roughness against gauged water surfaces, under a constant Strickler
// coefficient (fitted) and under the variable-power equation, and the bedload formulas of the
// section scored against measured samples under both laws.
struct FitCommand {
    std::string directory = ".";
    std::string gaugings;
    std::string samples;
    std::string out;
    double stageDatum = 0.0;
    CLI::Option* stageDatumOption = nullptr; // given when counted
    SectionOptions section;

    void addTo(CLI::App& app, int& status);
    int execute() const;
};

} // namespace tallorn::cli
