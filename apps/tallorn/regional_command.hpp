#pragma once

#include "apps/tallorn/common_options.hpp"

#include <string>

namespace tallorn::cli {

// tallorn regional fit TABLE [--out DIR]
// tallorn regional predict TABLE --model regional.csv [--out DIR]
// The regional model of bed load learnt from samples of many rivers, its scores on rivers left
// out, and its prediction at reaches of rivers without samples.
struct RegionalCommand {
    std::string fitTable;
    std::string fitOut = ".";
    std::string predictTable;
    std::string model;
    std::string predictOut = ".";
    bool quiet = false;

    void addTo(CLI::App& app, int& status);
    int executeFit() const;
    int executePredict() const;
};

} // namespace tallorn::cli
