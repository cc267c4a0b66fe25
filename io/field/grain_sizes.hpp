#pragma once

#include "core/grains/grain_size_curve.hpp"

#include <istream>
#include <string>
#include <vector>

namespace tallorn {

// A surface grain-size curve read from a plain text file, one size a line, finest first:
//
//     # Big Wood River, surface pebble count
//     size_mm percent_finer
//     0.125   0
//     2       0.12
//     64      8.65
//     195     100
//
// - A column header, then two values a line: the size in mm and the percent of the surface finer
//   than it (cumulative, 0 to 100), separated by blanks, tabs or commas. The lines follow the
//   rules of LineReader (util/line_reader.hpp) and the header rule of the field files
//   (io/field/value_lines.hpp): comments and blank lines anywhere, CR LF, no decimal comma.
// - The sizes rise and the percent finer does not fall. The finest size is the lower bound of the
//   finest class, at 0 %; the coarsest is at 99.5 to 100.5 % (the classes are rescaled to sum to
//   one); three sizes at least.
//
// Every refusal throws Failure(FailureKind::rejectedInput) with "FILE, line N: ..." naming the
// value; a fault of the whole curve names its last line.
//
// The header's first name may state the unit of the sizes (io/field/column_units.hpp): mm, m,
// cm, um or µm, ft ("size_m", "D (um)"); a name without a unit, and a file without a header, is
// in mm. A size below 0.01 mm (minGrainSizeMm), finer than any grain a bedload formula moves and
// the sign of sizes in m read as mm, is refused unless `acceptUnits`.
GrainSizeCurve readGrainSizes(std::istream& in, const std::string& fileName,
                              bool acceptUnits = false);
GrainSizeCurve readGrainSizesFile(const std::string& path, bool acceptUnits = false);

inline constexpr double minGrainSizeMm = 0.01;

// The statistics of a curve as the table grain-sizes.csv: `statistic`, `value`, `unit`, a row each
// for d16, d50, d65, d84, d90 and dg in mm, sigma in psi and sand_fraction as a share.
std::string grainSizeTable(const GrainSizeStatistics& statistics);

// Where the flow data's dm or d90 (m) differ from the curve's Dg or D90 by more than 20 %, a
// warning naming both values and the curve's file.
std::vector<std::string> grainSizeWarnings(const GrainSizeStatistics& statistics, double dm,
                                           double d90, const std::string& curveFile);

} // namespace tallorn
