// Fuzzes the readers of "crosssection1.dat" and "crosssection2.dat" and the check after them.
// The input is the two texts joined with the file separator. A survey the check accepts must
// prepare into a profile in ascending station order with one roughness per segment.
#include "core/geometry/limits.hpp"
#include "core/geometry/profile.hpp"
#include "fuzz/fuzz_input.hpp"
#include "io/legacy/geometry_file.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "accepted geometry: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto texts = tallorn::fuzz::splitFiles<2>(data, size);
    std::istringstream in1(texts[0]);
    std::istringstream in2(texts[1]);
    const tallorn::GeometryReading reading = tallorn::readGeometryFrom(in1, in2);
    if (!tallorn::checkGeometry(reading).empty()) {
        return 0;
    }
    const tallorn::Survey& survey = reading.survey;
    if (survey.lines.size() != survey.points.size()) {
        fail("a surveyed point without its line number");
    }
    // The check bounds the densified profile at a million points; that many take long under
    // the sanitizers, and a hundred thousand exercise the same code.
    if (tallorn::estimateSectionSize(survey.points).interpolated > 1e5) {
        return 0;
    }
    // A d90 of 64 mm: the geometry alone is under test.
    const tallorn::Profile section = tallorn::prepareProfile(survey, 20.0, 20.0, 0.064);
    if (section.points.size() < 2) {
        fail("fewer than two prepared points");
    }
    if (section.segmentK.size() + 1 != section.points.size()) {
        fail("not one roughness per segment");
    }
    for (std::size_t i = 0; i + 1 < section.points.size(); ++i) {
        if (section.points[i + 1].station < section.points[i].station) {
            fail("prepared stations out of order");
        }
    }
    return 0;
}
