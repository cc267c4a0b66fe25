#pragma once

#include "apps/tallorn/common_options.hpp"

#include <string>

namespace tallorn::cli {

// tallorn fit [DIR] --gaugings FILE [--samples FILE] [--stage-datum Z] [--out DIR]
// The main-channel roughness against gauged water surfaces, under a constant Strickler
// coefficient (fitted) and under the variable-power equation, and the bedload formulas of the
// section scored against measured samples under both laws.
struct FitCommand {
    std::string directory = ".";
    FieldDataArguments field;
    std::string out;
    SectionOptions section;

    void addTo(CLI::App& app, int& status);
    int execute() const;
};

} // namespace tallorn::cli
