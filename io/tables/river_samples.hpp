#pragma once

// A table of bedload samples of many rivers, one sample a line: the reach each was taken in as a
// rectangle of its width and slope, the discharge, the surface grain sizes and, when measured,
// the transport rate per unit width.
//
// The file is a CSV table read by the rules of LineReader (util/line_reader.hpp): comments and
// blank lines are skipped, a line may end in CR LF, fields are separated by commas and a field
// in double quotes may hold commas ("Talkeetna River near Talkeetna, Alaska"). The first line
// is the header; it names the columns in any order, and these are needed:
//   river          the river's name, not empty; the samples of one river share it
//   width_m        channel width, m, > 0
//   slope          reach slope, m/m, > 0 and < 1
//   discharge_m3s  discharge, m3/s, > 0
//   d16_mm, d50_mm, d84_mm, d90_mm   surface grain sizes, mm, > 0 and at most 10 m
// and `bedload_g_s_m`, the measured rate per unit width (g/(s m), >= 0; an empty field where
// none was measured), may follow. Other columns are kept as text. Every refusal throws
// Failure(rejectedInput) "FILE, line N: ..." naming the column and quoting the value.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace tallorn {

struct RiverSample {
    std::string river;
    double widthM = 0.0;
    double slope = 0.0;
    double dischargeM3s = 0.0;
    double d16Mm = 0.0;
    double d50Mm = 0.0;
    double d84Mm = 0.0;
    double d90Mm = 0.0;
    std::optional<double> rateGsm; // measured bedload per unit width, g/(s m)
    std::uint64_t line = 0;
    std::vector<std::string> fields; // every field of the line as read, in the header's order
};

struct RiverTable {
    std::string fileName;
    std::vector<std::string> columns; // the header's names
    std::vector<RiverSample> samples;
    bool hasRate = false; // the header names bedload_g_s_m
};

// The names of the columns a table needs, in the order above.
const std::vector<std::string>& riverTableColumns();
// The name of the column of the measured rate.
inline constexpr const char* riverRateColumn = "bedload_g_s_m";

RiverTable readRiverTable(std::istream& in, const std::string& fileName);
// Throws Failure(cannotOpen) when the file cannot be opened.
RiverTable readRiverTableFile(const std::string& path);

} // namespace tallorn
