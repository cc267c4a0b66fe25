#pragma once

#include "core/geometry/limits.hpp"
#include "core/geometry/survey.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tallorn::fuzz {

// The byte that separates the texts of several input files in one fuzzer input (ASCII record
// separator): flowData.dat, then crosssection1.dat, then crosssection2.dat. It never stands in a
// real input file, so a seed is the files joined with it.
inline constexpr char fileSeparator = '\x1e';

// Splits `data` at the first N - 1 separators; missing texts are empty, and the last text keeps
// any further separators.
template <std::size_t N>
std::array<std::string, N> splitFiles(const std::uint8_t* data, std::size_t size) {
    std::array<std::string, N> texts;
    std::size_t part = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == fileSeparator && part + 1 < N) {
            ++part;
        } else {
            texts[part].push_back(c);
        }
    }
    return texts;
}

// The work of the rating curve that one fuzzer input may ask for, in prepared points times stages.
// A run takes up to maxPointStages (1e9); at the cost of a stage and segment under the sanitizers
// that is minutes per input, which libFuzzer would report as a timeout although the run is sound.
// An 876-byte survey can ask for 8e7. Larger sections are left to the tests of the size limit.
inline constexpr double maxFuzzPointStages = 1e7;

// Whether `survey` is small enough to prepare and rate while fuzzing.
inline bool withinFuzzBudget(const Survey& survey) {
    return estimateSectionSize(survey.points).pointStages <= maxFuzzPointStages;
}

} // namespace tallorn::fuzz
