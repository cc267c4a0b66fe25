#pragma once

// The long daily record of the yield benchmarks: the shipped USGS record of the Big Wood River near
// Ketchum (streamgage 13135500, 2011-04-21 to 2015-01-07) repeated, each copy 4 years later so
// that the leap years stay aligned, and cut the day before `years` years after its first day:
// 46 years run from 2011-04-21 to 2057-04-20 (12 copies, the last cut short).

#include <fstream>
#include <string>
#include <vector>

namespace tallorn::bench {

inline void writeRepeatedRecord(const std::string& shippedRecord, const std::string& file,
                                int years) {
    std::ifstream in(shippedRecord);
    std::string header;
    while (std::getline(in, header) && header.rfind('#', 0) == 0) {
        // the lines that name the source
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    if (lines.empty()) {
        return;
    }
    // Dates as YYYY-MM-DD compare as text.
    const std::string end =
        std::to_string(std::stoi(lines.front().substr(0, 4)) + years) + lines.front().substr(4, 6);
    std::ofstream out(file);
    out << header << '\n';
    for (int copy = 0;; ++copy) {
        for (const std::string& line : lines) {
            const std::string shifted =
                std::to_string(std::stoi(line.substr(0, 4)) + 4 * copy) + line.substr(4);
            if (shifted.substr(0, 10) >= end) {
                return;
            }
            out << shifted << '\n';
        }
    }
}

} // namespace tallorn::bench
