#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace tallorn::cli {

// tallorn section cut|extend|import ...: runs tallorn-section, the program beside tallorn that
// reads terrain through GDAL, with the same arguments; tallorn itself never loads GDAL.
struct SectionCommand {
    std::vector<std::string> arguments;

    void addTo(CLI::App& app, int& status);
    // Replaces the process with tallorn-section; returns only when it cannot be run.
    int execute() const;
};

// The path of tallorn-section: beside the running program.
std::string sectionProgram();

} // namespace tallorn::cli
