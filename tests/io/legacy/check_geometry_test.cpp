#include "core/geometry/limits.hpp"
#include "io/legacy/geometry_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/number_text.hpp"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

using testing::HasSubstr;

constexpr const char* goodSurvey = "h\nA 0 5\nB 10 3\nC 20 6\n";
constexpr const char* goodZones = "h\nZ 0 40 12 28\n";

std::string check(const std::string& survey, const std::string& zoneText) {
    std::istringstream in1(survey);
    std::istringstream in2(zoneText);
    return checkGeometry(readGeometryFrom(in1, in2));
}

// Each rejected geometry gives one message; the row lists the phrases that name the file, the
// line and the offending value.
TEST(CheckGeometry, RejectsWhatCannotBePrepared) {
    struct Row {
        const char* name;
        std::string survey;
        std::string zoneText;
        std::vector<std::string> phrases;
    };
    const Row rows[] = {
        {"station not a number (line counted over a blank line)",
         "h\nA 0 5\n\nB abc 3\nC 20 6\n",
         goodZones,
         {"crosssection1.dat, line 4", "station", "\"abc\""}},
        {"elevation not a number",
         "h\nA 0 5\nB 5 x3\nC 20 6\n",
         goodZones,
         {"crosssection1.dat, line 3", "elevation", "\"x3\""}},
        {"station with a decimal comma",
         "h\nA 0 5\nB 5,5 3\nC 20 6\n",
         goodZones,
         {"crosssection1.dat, line 3", "station of point B is written with a decimal comma",
          "\",5\""}},
        {"elevation with a decimal comma",
         "h\nA 0 5\nB 5 3,5\nC 20 6\n",
         goodZones,
         {"crosssection1.dat, line 3", "elevation of point B is written with a decimal comma",
          "\",5\"", "decimal point"}},
        {"point line without its label: the next label is the token at fault",
         "h\nA 0 5\n5 3\nC 20 6\n",
         goodZones,
         {"crosssection1.dat, line 4", "elevation of point 5", "\"C\""}},
        {"elevation cut off by the end of the file",
         "h\nA 0 5\nB 5",
         goodZones,
         {"crosssection1.dat, line 3", "elevation", "ends"}},
        {"station cut off by the end of the file",
         "h\nA 0 5\nB 10 3\nC",
         goodZones,
         {"crosssection1.dat, line 4", "station", "ends"}},
        {"no point", "h\n", goodZones, {"crosssection1.dat", "0 points", "at least two"}},
        {"one point", "h\nA 0 5\n", goodZones, {"crosssection1.dat", "1 point", "at least two"}},
        {"last station equal to the first",
         "h\nA 10 5\nB 5 3\nC 10 4\n",
         goodZones,
         {"crosssection1.dat", "line 4", "line 2", "must lie right of the first"}},
        {"last station left of the first",
         "h\nA 10 5\nB 0 3\n",
         goodZones,
         {"crosssection1.dat", "station 0 m", "station 10 m", "must lie right of the first"}},
        {"elevation above 10000 m",
         "h\nA 0 5\nB 5 10000.5\nC 10 5\n",
         goodZones,
         {"crosssection1.dat, line 3", "10000.5", "-10000 to 10000"}},
        {"elevation below -10000 m",
         "h\nA 0 -10001\nB 10 5\n",
         goodZones,
         {"crosssection1.dat, line 2", "-10001", "-10000 to 10000"}},
        {"zone file with three stations",
         goodSurvey,
         "h\nZ 0 40 12\n",
         {"crosssection2.dat", "right boundary of the main channel", "value 4", "missing"}},
        {"zone file without label",
         goodSurvey,
         "h\n0 40 12 28\n",
         {"crosssection2.dat", "right boundary of the main channel", "value 4", "missing"}},
        {"zone station not a number",
         goodSurvey,
         "h\nZ 0 40 x 28\n",
         {"crosssection2.dat", "left boundary of the main channel", "value 3", "\"x\""}},
        {"zone file with its header only", goodSurvey, "h\n", {"crosssection2.dat", "label"}},
        {"channel-zone limits swapped",
         goodSurvey,
         "h\nZ 40 0 12 28\n",
         {"crosssection2.dat", "left limit of the channel zone", "40 m", "right limit", "0 m"}},
        {"channel-zone limits equal",
         goodSurvey,
         "h\nZ 5 5 12 28\n",
         {"crosssection2.dat", "must lie left of the right limit", "5 m"}},
        {"banks swapped",
         goodSurvey,
         "h\nZ 0 40 28 12\n",
         {"crosssection2.dat", "left bank of the main channel", "28 m", "right bank", "12 m"}},
        {"banks equal",
         goodSurvey,
         "h\nZ 0 40 12 12\n",
         {"crosssection2.dat", "left bank", "12 m"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string message = check(row.survey, row.zoneText);
        for (const std::string& phrase : row.phrases) {
            EXPECT_THAT(message, HasSubstr(phrase));
        }
    }
}

// The bounds themselves are valid input, as are points that are not in ascending order as long
// as the last lies right of the first.
TEST(CheckGeometry, AcceptsTheLimitsOfTheRanges) {
    EXPECT_EQ(check("h\nA 0 10000\nB 10 -10000\n", goodZones), "");
    EXPECT_EQ(check("h\nA 0 5\nB -3 1\nC 0.5 4\n", goodZones), "");
    EXPECT_EQ(check(goodSurvey, goodZones), "");
}

// The narrowest section a run takes is 0.01 m from its first to its last point; the double just
// below is refused.
TEST(CheckGeometry, TheMinimumWidthIsABoundary) {
    const auto twoPoints = [](double last) {
        return "h\nA 0 1\nB " + roundTripNumber(last) + " 0\n";
    };
    EXPECT_EQ(check(twoPoints(0.01), goodZones), "");
    EXPECT_THAT(check(twoPoints(std::nextafter(0.01, 0.0)), goodZones),
                HasSubstr("it must be at least 0.01 m wide"));
}

// The work a survey would ask for is bounded before anything is built. Interpolated points:
// the densification step is a fifth of the width per point, (1 / 3) / 5 m for three points over
// 1 m; a middle point at station S adds about 2 S / step points. S = 1e4 gives 3e5 (taken),
// S = 1e6 gives 3e7 (beyond 1e6).
TEST(CheckGeometry, BoundsTheInterpolatedPoints) {
    EXPECT_EQ(check("h\nA 0 1\nB 1e4 0\nC 1 1\n", goodZones), "");
    EXPECT_THAT(check("h\nA 0 1\nB 1e6 0\nC 1 1\n", goodZones), HasSubstr("interpolated points"));
}

// Points times stages: a relief of 20,000 m takes 400,100 stages of 0.05 m; n evenly spaced
// points get four interpolated points per pair, about 5 n prepared points. n = 300 asks for
// 6e8 point-stages (taken), n = 3000 for 6e9 (beyond 1e9).
TEST(CheckGeometry, BoundsPointsTimesStages) {
    const auto valley = [](int points) {
        std::string text = "h\n";
        for (int i = 0; i < points; ++i) {
            const double elevation = i == 0 ? 10000.0 : (i + 1 == points ? -10000.0 : 0.0);
            text += "P " + std::to_string(i) + " " + roundTripNumber(elevation) + "\n";
        }
        return text;
    };
    EXPECT_EQ(check(valley(300), goodZones), "");
    EXPECT_THAT(check(valley(3000), goodZones), HasSubstr("too large to compute"));
}

// The reading stops at the first point beyond the largest survey a run takes, so that no file,
// however long, fills the memory; the largest survey itself is read whole.
TEST(CheckGeometry, ReadsAtMostTheLargestSurvey) {
    const auto survey = [](std::size_t points) {
        std::string text = "h\n";
        for (std::size_t i = 0; i < points; ++i) {
            text += "P " + std::to_string(i) + " 1\n";
        }
        return text;
    };
    EXPECT_EQ(check(survey(maxSurveyPoints), goodZones), "");
    const std::string message = check(survey(maxSurveyPoints + 1), goodZones);
    EXPECT_THAT(message, HasSubstr("crosssection1.dat, line 100002"));
    EXPECT_THAT(message, HasSubstr("more than 100000 points"));
}

} // namespace
} // namespace tallorn
