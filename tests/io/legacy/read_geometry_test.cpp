#include "io/legacy/geometry_file.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tallorn {
namespace {

constexpr const char* zones = "zone stations\nZ 0 40 12 28\n";

GeometryReading read(const std::string& survey, const std::string& zoneText) {
    std::istringstream in1(survey);
    std::istringstream in2(zoneText);
    return readGeometryFrom(in1, in2);
}

// Every way of writing the same three point lines gives the same three points, in file order,
// numbered by their position among the point lines.
TEST(ReadGeometry, ThreePointLinesGiveThreeOriginalPoints) {
    struct Row {
        const char* name;
        std::string text;
    };
    const Row rows[] = {
        {"final line break", "station elevation\nA 0 5\nB 10 3\nC 20 6\n"},
        {"two blank lines after the last point", "h\nA 0 5\nB 10 3\nC 20 6\n\n\n"},
        {"no final line break", "h\nA 0 5\nB 10 3\nC 20 6"},
        {"blanks and tabs after the last point", "h\nA 0 5\nB 10 3\nC 20 6   \n \t \n"},
        {"remark on the last line without a break", "h\nA 0 5\nB 10 3\nC 20 6 end of survey"},
        {"whitespace and blank lines before labels", "h\n  A 0 5\n\n\tB 10 3\n \n C 20 6\n"},
        {"header holding numbers", "1 2 3 4\nA 0 5\nB 10 3\nC 20 6\n"},
        {"other spellings of the numbers", "h\nA 0.0 5e0\nB 1e1 +3\nC 20. 6.000\n"},
        {"CR LF line ends", "h\r\nA 0 5\r\nB 10 3\r\nC 20 6\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const GeometryReading reading = read(row.text, zones);
        const Survey& s = reading.survey;
        ASSERT_EQ(s.points.size(), 3u);
        const double stations[] = {0, 10, 20};
        const double elevations[] = {5, 3, 6};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s.points[i].station, stations[i]) << "point " << i;
            EXPECT_EQ(s.points[i].elevation, elevations[i]) << "point " << i;
            EXPECT_EQ(s.points[i].sequence, i);
            EXPECT_TRUE(s.points[i].surveyed);
        }
        EXPECT_EQ(checkGeometry(reading), "");
    }
}

TEST(ReadGeometry, TrailingWordsOfAPointLineAreSkipped) {
    const Survey s = read("h\nP7 12.5 43.5 bank top\nP8 20 41 toe 17 18\n", zones).survey;
    ASSERT_EQ(s.points.size(), 2u);
    EXPECT_EQ(s.points[0].station, 12.5);
    EXPECT_EQ(s.points[0].elevation, 43.5);
    EXPECT_EQ(s.points[1].station, 20.0);
    EXPECT_EQ(s.points[1].elevation, 41.0);
}

// A remark is skipped up to its line break whatever its length: a 1000-character remark made of
// words that would read as point lines adds no point.
TEST(ReadGeometry, ALongRemarkDoesNotBecomeAPoint) {
    std::string remark;
    while (remark.size() < 1000) {
        remark += "Q 99 99 ";
    }
    ASSERT_EQ(remark.size(), 1000u);
    const Survey s = read("h\nA 0 5 " + remark + "\nB 10 3\n", zones).survey;
    ASSERT_EQ(s.points.size(), 2u);
    EXPECT_EQ(s.points[1].station, 10.0);
    EXPECT_EQ(s.points[1].elevation, 3.0);
    EXPECT_EQ(s.points[1].sequence, 1);
}

TEST(ReadGeometry, ZoneStationsFollowTheLabelInOrder) {
    struct Row {
        const char* name;
        const char* text;
    };
    const Row rows[] = {
        {"one line", "zone stations\nZ 0 40 12 28\n"},
        {"spread over lines, nothing after the fourth is read", "1 2 3 4\nZ\n0\n40 12\n\n28 oops"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const GeometryReading reading = read("h\nA 0 5\nB 10 3\n", row.text);
        const ZoneStations& z = reading.survey.zones;
        EXPECT_EQ(z.leftLimit, 0.0);
        EXPECT_EQ(z.rightLimit, 40.0);
        EXPECT_EQ(z.mainLeft, 12.0);
        EXPECT_EQ(z.mainRight, 28.0);
        EXPECT_EQ(checkGeometry(reading), "");
    }
}

// Without the label the first number is taken as the label: the stations shift by one and the
// fourth has nothing left to read.
TEST(ReadGeometry, ZoneFileWithoutLabelShiftsTheStations) {
    const GeometryReading reading = read("h\nA 0 5\nB 10 3\n", "zone stations\n0 40 12 28\n");
    const ZoneStations& z = reading.survey.zones;
    EXPECT_EQ(z.leftLimit, 40.0);
    EXPECT_EQ(z.rightLimit, 12.0);
    EXPECT_EQ(z.mainLeft, 28.0);
    EXPECT_EQ(z.mainRight, 0.0);
    EXPECT_NE(checkGeometry(reading), "");
}

// The reading stops at a point line it cannot read; the points before it are kept and the
// zone file is not read.
TEST(ReadGeometry, StopsAtAPointLineThatIsNotANumber) {
    const GeometryReading reading = read("h\nA 0 5\nB abc 3\nC 20 6\n", zones);
    ASSERT_EQ(reading.survey.points.size(), 1u);
    EXPECT_EQ(reading.survey.points[0].station, 0.0);
    EXPECT_EQ(reading.survey.zones.rightLimit, 0.0);
    EXPECT_NE(checkGeometry(reading), "");
}

} // namespace
} // namespace tallorn
