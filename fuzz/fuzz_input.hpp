#pragma once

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

} // namespace tallorn::fuzz
