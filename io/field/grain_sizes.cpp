#include "io/field/grain_sizes.hpp"

#include "io/field/value_lines.hpp"
#include "util/error.hpp"
#include "util/line_reader.hpp"

#include <cstdint>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

namespace tallorn {

GrainSizeCurve readGrainSizes(std::istream& in, const std::string& fileName) {
    constexpr const char* sizeName = "size in mm";
    constexpr const char* percentName = "percent finer";
    std::vector<GrainSizePoint> points;
    std::vector<std::uint64_t> lineOf;
    LineReader lines(in, fileName);
    forEachValueLine(lines, [&](const ValueLine& line) {
        expectTwoValues(line, "size in mm, percent finer");
        points.push_back(
            GrainSizePoint{readNumber(line, 0, sizeName), readNumber(line, 1, percentName)});
        lineOf.push_back(line.number());
        if (const std::optional<std::string> fault =
                grainSizePointFault(points, points.size() - 1)) {
            throw line.refusal(*fault);
        }
    });
    if (points.empty()) {
        throw Failure(FailureKind::rejectedInput, fileName + " holds no grain size");
    }
    if (const std::optional<GrainSizeFault> fault = grainSizeFault(points)) {
        throw lines.refusalAt(lineOf[fault->point], fault->what);
    }
    return GrainSizeCurve(std::move(points));
}

GrainSizeCurve readGrainSizesFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + path);
    }
    return readGrainSizes(in, path);
}

} // namespace tallorn
