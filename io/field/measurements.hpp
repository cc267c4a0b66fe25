#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace tallorn {

// Field measurements at the surveyed section, read from plain text files of two columns.
//
// Layout of both files, read by the rules of LineReader (util/line_reader.hpp):
// - Empty lines, and lines whose first non-blank character is '#', are skipped anywhere in the
//   file. A line may end in CR LF.
// - Values are separated by blanks, tabs or commas. A comma between two digits on a line whose
//   values are separated by blanks or tabs ("5,8 0,37") is a decimal comma and is refused: the
//   files take the decimal point only. A line without blanks or tabs ("5.8,0.37") is two values.
// - Header rule: the first line that is neither empty nor a comment is the column header and is
//   skipped, unless its first value starts like a number (a digit, or a sign or a point followed
//   by a digit). Then the file has no header and that line is the first measurement, read and
//   checked as any other. So a file that names its columns in a '#' comment, or that holds data
//   only, loses no measurement, and a first line such as "12 abc" is reported, not skipped.
// - Each measurement line holds exactly two values; fewer or more are refused.
//
// Every refusal throws Failure(FailureKind::rejectedInput) with a message that names the file,
// the line and the text found in quotes.

// A gauging: a measured discharge and the water surface it stood at.
struct Gauging {
    double discharge; // m3/s, > 0
    double wse;       // water-surface elevation, m, in the datum of the survey
    double measured;  // the second value as written: the elevation, or the stage (m)
    std::uint64_t line;
};

// A bedload sample: the transport rate of the whole section at a measured discharge.
struct BedloadSample {
    double discharge; // m3/s, > 0
    double load;      // kg/s, >= 0
    std::uint64_t line;
};

// Gaugings of discharge (m3/s) and water-surface elevation (m). With `stageDatum`, the second
// value is a stage (m) above that datum, and the water surface is stage + datum.
std::vector<Gauging> readGaugings(std::istream& in, const std::string& fileName,
                                  std::optional<double> stageDatum = std::nullopt);
std::vector<Gauging> readGaugingsFile(const std::string& path,
                                      std::optional<double> stageDatum = std::nullopt);

// Bedload samples of discharge (m3/s) and load of the whole section (kg/s).
std::vector<BedloadSample> readSamples(std::istream& in, const std::string& fileName);
std::vector<BedloadSample> readSamplesFile(const std::string& path);

} // namespace tallorn
