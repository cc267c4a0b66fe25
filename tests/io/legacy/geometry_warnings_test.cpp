#include "io/legacy/geometry_warnings.hpp"

#include "core/geometry/profile.hpp"
#include "io/legacy/geometry_file.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tallorn {
namespace {

// Geometry that is run, and what looks wrong in it: each row lists the texts of each warning,
// one list a warning in file order.
TEST(GeometryWarnings, NameTheFileTheLinesAndTheValues) {
    struct Row {
        const char* name;
        std::string survey;
        std::string zones;
        std::vector<std::vector<std::string>> warnings;
    };
    // Shared by the rows whose fault lies in the zones alone. A zone line gives left limit, right
    // limit, left bank and right bank: Z 5 20 2 15 puts the left bank at 2 m, outside the zone of
    // 5 m to 20 m but inside the survey of 0 m to 20 m, hence one warning and not two.
    const std::string survey = "h\nA 0 5\nB 10 3\nC 20 6\n";
    const Row rows[] = {
        {"plausible geometry", survey, "h\nZ 0 20 5 15\n", {}},
        {"limits outside the survey make the whole section the channel zone",
         survey,
         "h\nZ -100 100 0 20\n",
         {}},
        {"station going backwards",
         "h\nA 0 5\nB 10 3\n\nC 7 2 a remark\nD 20 6\n",
         "h\nZ -1 21 5 15\n",
         {{"crosssection1.dat, lines 3 and 5: ",
           "backwards from 10 m (point B) to 7 m (point C)"}}},
        {"a remark line read as a point, then going backwards",
         "h\nA 0 5\nB 10 3\n# 2019 12.5 resurveyed after flood\nC 20 6\n",
         "h\nZ -1 2100 5 15\n",
         {{"crosssection1.dat, line 4: ", "\"#\"", "a remark line is read as a point", "2019 m"},
          {"crosssection1.dat, lines 4 and 5: ", "backwards from 2019 m (point #) to 20 m"}}},
        {"a label that starts with #",
         "h\nA 0 5\n  #B 10 3\nC 20 6\n",
         "h\nZ -1 21 5 15\n",
         {{"crosssection1.dat, line 3: ", "\"#B\"", "remark line"}}},
        {"left bank outside the channel zone",
         survey,
         "h\nZ 5 20 2 15\n",
         {{"crosssection2.dat: ", "left bank of the main channel", "2 m",
           "outside the channel zone", "5 m to 20 m"}}},
        {"right bank outside the channel zone and the survey",
         survey,
         "h\nZ 0 20 5 25\n",
         {{"crosssection2.dat: ", "right bank", "25 m", "outside the channel zone"},
          {"crosssection2.dat: ", "right bank", "25 m", "outside the survey", "0 m to 20 m"}}},
        {"left bank outside the survey",
         survey,
         "h\nZ -10 30 -2 15\n",
         {{"left bank", "-2 m", "outside the survey"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::istringstream in1(row.survey);
        std::istringstream in2(row.zones);
        const GeometryReading reading = readGeometryFrom(in1, in2);
        ASSERT_EQ(checkGeometry(reading), "");
        const std::vector<std::string> warnings = geometryWarnings(reading.survey);
        // The loop indexes row.warnings by the place of each warning, so the counts must agree
        // first; a failed ASSERT leaves the test before an index can run past the end.
        ASSERT_EQ(warnings.size(), row.warnings.size());
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            for (const std::string& phrase : row.warnings[i]) {
                EXPECT_NE(warnings[i].find(phrase), std::string::npos)
                    << warnings[i] << "\nmissing: " << phrase;
            }
        }
    }
}

// A section of two surveyed points whose ends stand at 5 m (left) and 3 m (right): water up to
// 3 m stays within the survey, above it it rests on the right wall.
TEST(WaterAboveSurvey, NamesTheDischargeAndHowFarAbove) {
    Profile profile;
    for (const auto& [station, elevation] : {std::pair{0.0, 5.0}, std::pair{10.0, 3.0}}) {
        SectionPoint p;
        p.station = station;
        p.elevation = elevation;
        profile.points.push_back(p);
    }
    EXPECT_EQ(waterAboveSurveyWarning(profile, 2.5, 3.0), "");
    // A water surface that lands on the end but for the rounding of a stage: the release
    // programs warn of it, the solved surface takes it for the end, up to 1e-9 m.
    struct Case {
        double above;     // m above the end
        double tolerance; // m
        bool warned;
    };
    for (const Case c :
         {Case{8.9e-16, 0.0, true}, Case{8.9e-16, aboveSurveyTolerance, false},
          Case{1e-9, aboveSurveyTolerance, false}, Case{2e-9, aboveSurveyTolerance, true}}) {
        EXPECT_EQ(waterAboveSurveyWarning(profile, 2.5, 3.0 + c.above, c.tolerance).empty(),
                  !c.warned)
            << c.above << " m above, tolerance " << c.tolerance << " m";
    }
    const std::string text = waterAboveSurveyWarning(profile, 2.5, 3.25);
    for (const char* phrase : {"the discharge 2.5 m3/s", "3.25 m", "lies 0.25 m above", "right end",
                               "station 10 m", "vertical walls"}) {
        EXPECT_NE(text.find(phrase), std::string::npos) << text << "\nmissing: " << phrase;
    }
}

// A point far above or below both neighbours is named with its line, label and station; a steep
// bank, a step and a small bump are not.
TEST(SurveySpikes, NameThePointFarFromBothNeighbours) {
    struct Row {
        const char* name;
        std::string survey;
        std::vector<std::string> phrases; // empty: no warning
    };
    // The nearer neighbour decides. In the first row C lies 23.4 - 2.3 = 21.1 m below B and 21.2 m
    // below D, and 21.1 m is reported; on the steep bank C lies 10.5 m below D but only 0.5 m
    // below B, so nothing is.
    const Row rows[] = {
        {"a mistyped elevation below",
         "h\nA 0 -2.1\nB 1 -2.3\nC 2 -23.4\nD 3 -2.2\nE 4 -2.0\n",
         {"crosssection1.dat, line 4: the point C at station 2 m", "21.1 m below",
          "elevation -23.4 m between -2.3 m and -2.2 m"}},
        {"a spike above", "h\nA 0 1\nB 5 9\nC 10 1.2\n", {"line 3: the point B", "above"}},
        {"a steep bank", "h\nA 0 10\nB 1 0\nC 2 -0.5\nD 3 10\n", {}},
        {"a step", "h\nA 0 0\nB 1 0\nC 2 6\nD 3 6\n", {}},
        {"a bump of 1 m", "h\nA 0 0\nB 1 1\nC 2 0\n", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::istringstream survey(row.survey);
        std::istringstream zones("h\nZ -1 5 0 4\n");
        const std::vector<std::string> warnings =
            surveySpikeWarnings(readCheckedGeometry(survey, zones));
        if (row.phrases.empty()) {
            // The streamed front() is evaluated only when the expectation fails, that is, when the
            // list has a first element.
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        for (const std::string& phrase : row.phrases) {
            EXPECT_NE(warnings.front().find(phrase), std::string::npos) << warnings.front();
        }
    }
}

} // namespace
} // namespace tallorn
