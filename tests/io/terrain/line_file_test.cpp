// The line of a cut: a list of coordinates, a text of two columns, a GeoJSON LineString.

#include "io/terrain/line_file.hpp"
#include "util/error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tallorn {
namespace {

using ::testing::HasSubstr;

// Checks the readers that turn text into the vertices of a line: two columns, GeoJSON, and a list
// given on the command line. Each LineCase holds a text and either the coordinates expected,
// flattened as x, y pairs, or a part of the refusal; an empty refusal means that the text must be
// accepted. ReadsOrRefuses picks the reader from the text itself, and LineList tests the list
// parsers directly.
struct LineCase {
    const char* name;
    const char* text;
    std::vector<double> xy; // accepted: x1, y1, x2, y2, ...
    const char* refusal;
};

class LineText : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineText, ReadsOrRefuses) {
    const LineCase& c = GetParam();
    const std::string text = c.text;
    try {
        // A text whose first character after blanks and newlines is '{' goes to the GeoJSON
        // reader. The test against npos comes first, so that a blank text is never indexed.
        const std::size_t first = text.find_first_not_of(" \n");
        const std::vector<MapPoint> points = first != std::string::npos && text[first] == '{'
                                                 ? readLineGeoJson(text, "line.geojson").vertices
                                                 : readLineText(text, "line.txt");
        ASSERT_EQ(*c.refusal, '\0') << "accepted";
        // Two numbers per vertex; equal sizes keep the indexes 2 * i and 2 * i + 1 inside xy.
        ASSERT_EQ(points.size() * 2, c.xy.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].x, c.xy[2 * i]);
            EXPECT_EQ(points[i].y, c.xy[2 * i + 1]);
        }
    } catch (const Failure& f) {
        // Needed because HasSubstr("") matches any message: without it, refusing a good text would
        // pass.
        ASSERT_NE(*c.refusal, '\0') << f.message();
        EXPECT_THAT(f.message(), HasSubstr(c.refusal));
    }
}

// The first case mixes a comment, a blank and a comma as separators, and a CR LF ending.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineText,
    ::testing::Values(
        LineCase{"two_columns",
                 "# x y\n600010.5 4800050\r\n600090,4800060.25\n",
                 {600010.5, 4800050, 600090, 4800060.25},
                 ""},
        LineCase{"one_vertex", "1 2\n", {}, "at least two vertices"},
        LineCase{"three_values", "1 2 3\n4 5\n", {}, "line.txt, line 1: a vertex is two values"},
        LineCase{"not_a_number", "1 2\n4 x5\n", {}, "line.txt, line 2: cannot read the y value"},
        LineCase{"geojson_feature",
                 R"({"type":"Feature","properties":{},"geometry":{"type":"LineString",)"
                 R"("coordinates":[[-117.5,43.25],[-117.49,43.26]]}})",
                 {-117.5, 43.25, -117.49, 43.26},
                 ""},
        LineCase{
            "geojson_point", R"({"type":"Point","coordinates":[1,2]})", {}, "holds no LineString"},
        LineCase{"geojson_broken",
                 R"({"type":"LineString","coordinates":[[1,2],)",
                 {},
                 "cannot be read as GeoJSON"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineList, PairsOfCoordinates) {
    // The four numbers pair up as (1.5, 2) and (3, -400). An odd count leaves an x without its y
    // and is refused.
    const std::vector<MapPoint> p = parseLineList("1.5,2,3,-4e2", "--line");
    ASSERT_EQ(p.size(), 2U);
    EXPECT_EQ(p[1].y, -400.0);
    EXPECT_THROW(parseLineList("1,2,3", "--line"), Failure);
    EXPECT_THROW(parseLineList("1,2,3,y", "--line"), Failure);
    EXPECT_EQ(parsePoint("10,20", "--left").x, 10.0);
    EXPECT_THROW(parsePoint("10", "--left"), Failure);
}

} // namespace
} // namespace tallorn
