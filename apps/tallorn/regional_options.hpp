#pragma once

#include "analysis/loads/bootstrap.hpp"
#include "analysis/regional/section_regional.hpp"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace tallorn::cli {

// --regional FILE [--regional-draws N] [--regional-seed S]: the capacities and loads of a
// regional model (regional.csv of tallorn regional fit) at the section; with the command's
// --samples FILE the site's effect estimated from them and shrunk toward the model.
struct RegionalArguments {
    std::string model;
    std::string samples; // for a command without --samples of its own
    std::size_t draws = 1000;
    std::uint64_t seed = 1;

    // `ownSamples`: adds --samples for a command that has none (run).
    void addTo(CLI::App& command, bool ownSamples);
    bool requested() const { return !model.empty(); }
    // The model read, at `study`, the site's effect from `samplesFile` when one is given.
    SectionRegional section(const SectionStudy& study, const std::string& samplesFile) const;

    // The model read as a row of the stack of the site's calibrations to the samples of
    // `samplesFile`, at the section of `directory` under `options` (the command's roughness and
    // grain sizes): its out-of-fold predictions, its loads and those of a bootstrap draw; and
    // the summary line of the model with the site's effect from all the samples.
    struct StackRow {
        AddedStackRow added;
        std::string said;
    };
    StackRow stackRow(const std::string& directory, const StudyOptions& options,
                      const std::string& samplesFile) const;
};

} // namespace tallorn::cli
