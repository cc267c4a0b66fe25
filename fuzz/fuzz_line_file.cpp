// Fuzzes the reader of the line a section is cut along: GeoJSON when the text starts with '{',
// else two columns. A line it accepts has at least two vertices, every coordinate finite.
#include "io/terrain/line_file.hpp"
#include "util/error.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        const std::vector<tallorn::MapPoint> vertices =
            first != std::string::npos && text[first] == '{'
                ? tallorn::readLineGeoJson(text, "fuzz.geojson").vertices
                : tallorn::readLineText(text, "fuzz.txt");
        if (vertices.size() < 2) {
            std::fprintf(stderr, "accepted line: fewer than two vertices\n");
            std::abort();
        }
        for (const tallorn::MapPoint& p : vertices) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                std::fprintf(stderr, "accepted line: a coordinate that is not finite\n");
                std::abort();
            }
        }
    } catch (const tallorn::Failure&) {
    }
    return 0;
}
