#pragma once

// The 50-year daily record of the yield benchmarks: the shipped USGS record of the Big Wood River
// (2011-04-21 to 2015-01-07) repeated 13 times, each copy 4 years later so that the leap years
// stay aligned.

#include <fstream>
#include <string>
#include <vector>

namespace tallorn::bench {

inline void writeFiftyYears(const std::string& shippedRecord, const std::string& file) {
    std::ifstream in(shippedRecord);
    std::string header;
    while (std::getline(in, header) && header.rfind('#', 0) == 0) {
        // the lines that name the source
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::ofstream out(file);
    out << header << '\n';
    for (int copy = 0; copy < 13; ++copy) {
        for (const std::string& line : lines) {
            const int year = std::stoi(line.substr(0, 4)) + 4 * copy;
            out << year << line.substr(4) << '\n';
        }
    }
}

} // namespace tallorn::bench
