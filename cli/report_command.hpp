#pragma once

#include "cli/common_options.hpp"

#include <string>

namespace tallorn::cli {

// tallorn report [DIR] [--out FILE]: one self-contained XHTML page of a run.
struct ReportCommand {
    std::string directory = ".";
    std::string out;
    SectionOptions section;

    void addTo(CLI::App& app, int& status);
    int execute() const;
};

} // namespace tallorn::cli
