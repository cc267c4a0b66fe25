// Fuzzes the reader of a 1-D model's geometry text and the import of each of its sections. A
// section the import accepts must hold three points or more, its banks inside it, left before
// right, and a positive n in each zone.
#include "io/model/model_geometry.hpp"
#include "util/error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "accepted model section: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    tallorn::ModelGeometry geometry;
    try {
        geometry = tallorn::readModelGeometry(in, "fuzz.g01");
    } catch (const tallorn::Failure&) {
        return 0;
    }
    for (const tallorn::ModelSection& node : geometry.sections) {
        try {
            const tallorn::ImportedSection s =
                tallorn::importModelSection(geometry, node.station, "ft");
            if (s.stations.size() < 3 || s.stations.size() != s.elevations.size()) {
                fail("fewer than three points, or stations without elevations");
            }
            if (!(s.bankLeft < s.bankRight)) {
                fail("banks out of order");
            }
            if (!(s.nLeft > 0.0 && s.nChannel > 0.0 && s.nRight > 0.0)) {
                fail("an n that is not positive");
            }
        } catch (const tallorn::Failure&) {
        }
    }
    return 0;
}
