/*
 * Reads a grain-size curve from text, and writes and checks the statistics drawn from such a
 * curve. While reading, the header callback sets the unit and the names used in messages, and the
 * value callback converts each size to mm with them. Points are checked one by one as they arrive,
 * then as a whole, before the GrainSizeCurve is built.
 */
#include "io/field/grain_sizes.hpp"

#include "io/field/column_units.hpp"
#include "io/field/value_lines.hpp"
#include "util/error.hpp"
#include "util/line_reader.hpp"
#include "util/number_text.hpp"

#include <cmath>

#include <cstdint>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

namespace tallorn {

GrainSizeCurve readGrainSizes(std::istream& in, const std::string& fileName, bool acceptUnits) {
    constexpr const char* percentName = "percent finer";
    const ColumnKind sizeKind = grainSizeColumn("grain size");
    // Stays at mm, the first unit of the kind, when the file has no header or the header yields no
    // names.
    const ColumnUnit* unit = sizeKind.begin();
    std::string sizeName = "size in mm";
    std::string bothNames = "size in mm, percent finer";
    std::vector<GrainSizePoint> points;
    // Runs parallel to `points`: both grow by one for each value line, so an index into one fits
    // the other.
    std::vector<std::uint64_t> lineOf;
    LineReader lines(in, fileName);
    forEachValueLine(
        lines,
        [&](std::string_view header) {
            const std::vector<std::string> names = columnNames(header);
            if (!names.empty()) {
                unit = &columnUnit(lines, names.front(), sizeKind);
                sizeName = "size in " + std::string(unit->shown);
                bothNames = sizeName + ", percent finer";
            }
        },
        [&](const ValueLine& line) {
            expectTwoValues(line, bothNames.c_str());
            const double written = readNumber(line, 0, sizeName);
            // A size of 0.064 in m becomes 0.064 * 1000 / 1 = 64 mm; 250 in um becomes 250 * 1 /
            // 1000 = 0.25 mm.
            const double sizeMm = written * unit->multiplier / unit->divisor;
            // Tests the converted size, so 5 um (0.005 mm) is refused as well as a bare 0.002.
            // Sizes of zero or below are left to the point check further down, since the hint
            // about units would not fit them.
            if (!acceptUnits && sizeMm > 0.0 && sizeMm < minGrainSizeMm) {
                throw line.refusal(
                    "a grain size of " + printedNumber(sizeMm) + " mm is finer than " +
                    printedNumber(minGrainSizeMm) +
                    " mm: if the sizes are in m, name the unit in the header (size_m); or give "
                    "--accept-units to take them as read");
            }
            points.push_back(GrainSizePoint{sizeMm, readNumber(line, 1, percentName)});
            lineOf.push_back(line.number());
            // The point is appended first because the check takes the whole list and the index of
            // the new point. Checking here lets the refusal quote the line just read.
            if (const std::optional<std::string> fault =
                    grainSizePointFault(points, points.size() - 1)) {
                throw line.refusal(*fault);
            }
        });
    if (points.empty()) {
        throw Failure(FailureKind::rejectedInput, fileName + " holds no grain size");
    }
    // The reader has moved past the faulty line by now, so `lineOf` turns the index of the point
    // back into its line number, which comments and blank lines set apart from the index.
    if (const std::optional<GrainSizeFault> fault = grainSizeFault(points)) {
        throw lines.refusalAt(lineOf[fault->point], fault->what);
    }
    return GrainSizeCurve(std::move(points));
}

GrainSizeCurve readGrainSizesFile(const std::string& path, bool acceptUnits) {
    std::ifstream in(path, std::ios::binary);
    // Failing to open has its own FailureKind, apart from the rejectedInput of a file that was
    // read and found wrong.
    if (!in) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + path);
    }
    return readGrainSizes(in, path, acceptUnits);
}

std::string grainSizeTable(const GrainSizeStatistics& statistics) {
    std::string text = "statistic,value,unit\n";
    const struct {
        const char* name;
        double value;
        const char* unit;
    } rows[] = {
        {"d16", statistics.d16Mm, "mm"},
        {"d50", statistics.d50Mm, "mm"},
        {"d65", statistics.d65Mm, "mm"},
        {"d84", statistics.d84Mm, "mm"},
        {"d90", statistics.d90Mm, "mm"},
        {"dg", statistics.geometricMeanMm, "mm"},
        {"sigma", statistics.psiDeviation, "psi"},
        {"sand_fraction", statistics.sandFraction, "share"},
    };
    for (const auto& row : rows) {
        text += std::string(row.name) + ",";
        appendRoundTripNumber(text, row.value);
        // Starting from a std::string is needed: a literal and `row.unit` are both pointers, which
        // cannot be added.
        text += std::string(",") + row.unit + "\n";
    }
    return text;
}

// `dm` and `d90` come in m and are compared in mm. Differences are only reported in the returned
// list, dm before d90; nothing is thrown.
std::vector<std::string> grainSizeWarnings(const GrainSizeStatistics& statistics, double dm,
                                           double d90, const std::string& curveFile) {
    std::vector<std::string> warnings;
    const struct {
        const char* flowDataName;
        double flowDataMm;
        const char* curveName;
        double curveMm;
    } pairs[] = {
        {"dm", dm * 1000, "geometric mean Dg", statistics.geometricMeanMm},
        {"d90", d90 * 1000, "D90", statistics.d90Mm},
    };
    for (const auto& p : pairs) {
        // The margin is a share of the curve's value, not of the flow data's: for a curve value of
        // 50 mm it is 10 mm, so 61 mm gives a warning and 45 mm does not. A NaN on either side
        // compares false and gives none.
        if (std::fabs(p.flowDataMm - p.curveMm) > 0.2 * p.curveMm) {
            warnings.push_back("the flow data's " + std::string(p.flowDataName) + " of " +
                               printedNumber(p.flowDataMm) + " mm differs by more than 20 % from " +
                               curveFile + "'s " + p.curveName + " of " + printedNumber(p.curveMm) +
                               " mm");
        }
    }
    return warnings;
}

} // namespace tallorn
