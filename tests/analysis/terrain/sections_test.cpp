// Sections beyond the survey end to end: the Big Wood River survey extended over a generated
// valley, a cut across it, and a section of a hand-written 1-D model geometry with its flow data.

#include "analysis/study/section_study.hpp"
#include "analysis/terrain/sections.hpp"
#include "io/legacy/run_inputs.hpp"
#include "tests/support/dem_files.hpp"
#include "util/error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tallorn {
namespace {

using ::testing::HasSubstr;
using testing::TempFolder;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The Big Wood River survey (King et al. 2004) runs 12.7559 m between its end points, both at
// 0.850392 m. Its ends are put on the map at y = 4800050.5, from x = 600080 eastwards. The
// generated valley is a V, 0.1 m per m, with its bottom midway between them, 0.25 m below the
// survey's datum at the ends.
constexpr double x0 = 600080.0;
constexpr double width = 12.7559;
constexpr double endElevation = 0.850392;
constexpr double middle = x0 + 0.5 * width;
constexpr double bottom = endElevation - 0.25 - 0.1 * (0.5 * width);

double vValley(double x, double /*y*/) {
    return bottom + 0.1 * std::fabs(x - middle);
}

struct BigWoodOnValley {
    TempFolder folder;
    std::string survey = folder / "survey";
    std::string dem = folder / "valley.tif";
    BigWoodOnValley() {
        std::filesystem::create_directories(survey);
        for (const char* name : {"flowData.dat", "crosssection1.dat", "crosssection2.dat"}) {
            std::filesystem::copy_file(
                std::string(TALLORN_EXAMPLES_DIR) + "/big-wood-river/" + name, survey + "/" + name);
        }
        testing::DemGrid grid;
        grid.width = 200;
        grid.height = 100;
        grid.left = 600000.0;
        grid.top = 4800100.0;
        grid.ground = vValley;
        testing::writeDem(dem, grid);
    }
    ExtendRequest request() const {
        ExtendRequest r;
        r.directory = survey;
        r.dem = dem;
        r.left = {x0, 4800050.5};
        r.right = {x0 + width, 4800050.5};
        return r;
    }
};

TEST(Extend, KeepsTheSurveyAppliesTheShiftAndLeavesTheRatingBelowTheEnds) {
    const BigWoodOnValley f;
    const SectionFiles files = extendSection(f.request());
    // The shift reported, with its three decimals, is the one applied.
    std::string said;
    for (const std::string& line : files.summary) {
        said += line + "\n";
    }
    EXPECT_THAT(said, HasSubstr("Terrain shifted by 0.250 m"));
    const double shift = 0.25;

    // Every line of the survey's file, byte for byte and in its order, after the header and the
    // new points on the left.
    const std::vector<std::string> original = linesOf(readText(f.survey + "/crosssection1.dat"));
    const std::vector<std::string> written = linesOf(files.survey);
    ASSERT_GT(written.size(), original.size());
    EXPECT_EQ(written.front(), original.front());
    std::size_t firstSurveyed = 1;
    while (firstSurveyed < written.size() && written[firstSurveyed] != original[1]) {
        ++firstSurveyed;
    }
    ASSERT_LT(firstSurveyed + original.size() - 1, written.size() + 1);
    for (std::size_t i = 1; i < original.size(); ++i) {
        EXPECT_EQ(written[firstSurveyed + i - 1], original[i]) << i;
    }
    const std::size_t leftPoints = firstSurveyed - 1;
    const std::size_t rightPoints = written.size() - original.size() - leftPoints;
    EXPECT_GT(leftPoints, 0U);
    EXPECT_GT(rightPoints, 0U);

    // The new points: "terrain", the valley's closed form plus the shift at their station, the
    // last one at or above 3 m over the highest surveyed point and the one before below it.
    const RunInputs extended = inputsFromTexts(files.flowData, files.survey, files.zones);
    const Survey& s = extended.survey;
    const double target = endElevation + 3.0;
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        if (i >= leftPoints && i < leftPoints + original.size() - 1) {
            EXPECT_EQ(s.remarks[i].find("terrain"), std::string::npos);
            continue;
        }
        EXPECT_EQ(s.remarks[i], "terrain") << i;
        const double x = x0 + s.points[i].station;
        EXPECT_NEAR(s.points[i].elevation, vValley(x, 0.0) + shift, 1e-9) << s.points[i].station;
    }
    EXPECT_GE(s.points.front().elevation, target);
    EXPECT_LT(s.points[1].elevation, target);
    EXPECT_GE(s.points.back().elevation, target);
    EXPECT_EQ(s.points.front().station, -static_cast<double>(leftPoints));
    EXPECT_EQ(files.zones, readText(f.survey + "/crosssection2.dat"));

    // Below the lower end of the survey, the same discharge at every stage of its table.
    const SectionStudy before(readRunInputs(f.survey), StudyOptions{});
    const SectionStudy after(RunInputs(extended), StudyOptions{});
    std::size_t compared = 0;
    for (const Stage& stage : before.rated().table.stages) {
        if (stage.wse < endElevation) {
            EXPECT_NEAR(after.solver().dischargeAt(stage.wse), stage.discharge,
                        1e-12 * stage.discharge)
                << stage.wse;
            ++compared;
        }
    }
    EXPECT_GT(compared, 10U);
    // The survey's top discharge stays where it was; the whole section now carries more.
    EXPECT_NEAR(after.surveyTopDischarge(), before.surveyTopDischarge(),
                1e-12 * before.surveyTopDischarge());
    EXPECT_EQ(before.sectionTopDischarge(), before.surveyTopDischarge());
    EXPECT_GT(after.sectionTopDischarge(), 2.0 * before.surveyTopDischarge());
}

// A survey written with CR LF keeps its bytes, and the new lines end as its lines do.
TEST(Extend, KeepsTheLineEndsOfTheSurvey) {
    const BigWoodOnValley f;
    const std::string path = f.survey + "/crosssection1.dat";
    std::string crlf;
    for (const char c : readText(path)) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    std::ofstream(path, std::ios::binary) << crlf;
    const SectionFiles files = extendSection(f.request());
    const std::string body = crlf.substr(crlf.find('\n') + 1);
    EXPECT_NE(files.survey.find(body), std::string::npos);
    for (const std::string& line : linesOf(files.survey)) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r') << line;
    }
}

TEST(Extend, RefusesEndsThatDoNotMatchTheSurveysWidth) {
    const BigWoodOnValley f;
    ExtendRequest r = f.request();
    r.right.x = x0 + 1.15 * width;
    EXPECT_THROW(extendSection(r), Failure);
    r.right.x = x0 + 1.05 * width;
    const SectionFiles files = extendSection(r);
    ASSERT_FALSE(files.warnings.empty());
    EXPECT_THAT(files.warnings.front(), HasSubstr("by 5 %"));
}

TEST(Extend, StopsAtTheElevationAsked) {
    const BigWoodOnValley f;
    ExtendRequest r = f.request();
    r.toElevation = 1.5;
    const SectionFiles files = extendSection(r);
    const RunInputs extended = inputsFromTexts(files.flowData, files.survey, files.zones);
    EXPECT_GE(extended.survey.points.front().elevation, 1.5);
    EXPECT_LT(extended.survey.points[1].elevation, 1.5);
}

// With a flow record: up to 1 m over the water surface of its largest day (38.5109 m3/s, 1,360
// cfs on 2012-04-27 at USGS 13135500) on the survey.
TEST(Extend, ReachesOneMetreOverTheRecordsLargestWaterSurface) {
    const BigWoodOnValley f;
    ExtendRequest r = f.request();
    r.flows = std::string(TALLORN_EXAMPLES_DIR) + "/big-wood-river/daily-discharge-13135500.csv";
    const SectionFiles files = extendSection(r);
    const SectionStudy survey(readRunInputs(f.survey), StudyOptions{});
    const double target = survey.stateAt(1360 * 0.028316846592).wse + 1.0;
    const RunInputs extended = inputsFromTexts(files.flowData, files.survey, files.zones);
    const std::vector<SectionPoint>& p = extended.survey.points;
    EXPECT_GE(p.front().elevation, target);
    EXPECT_LT(p[1].elevation, target);
    EXPECT_GE(p.back().elevation, target);
    EXPECT_LT(p[p.size() - 2].elevation, target);
}

TEST(Cut, TheValleyAcrossAtCellCentres) {
    const BigWoodOnValley f;
    CutRequest r;
    r.dem = f.dem;
    r.line = {{600010.5, 4800050.5}, {600190.5, 4800050.5}};
    const SectionFiles files = cutSection(r);
    const RunInputs inputs =
        inputsFromTexts(readText(f.survey + "/flowData.dat"), files.survey, files.zones);
    const Survey& s = inputs.survey;
    ASSERT_EQ(s.points.size(), 181U);
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        EXPECT_EQ(s.points[i].station, static_cast<double>(i));
        EXPECT_NEAR(s.points[i].elevation, vValley(600010.5 + static_cast<double>(i), 0.0), 1e-9);
        EXPECT_EQ(s.labels[i], "T" + std::to_string(i + 1));
        EXPECT_EQ(s.remarks[i], "terrain");
    }
    EXPECT_EQ(s.zones.leftLimit, 0.0);
    EXPECT_EQ(s.zones.rightLimit, 180.0);
    EXPECT_LT(s.zones.mainLeft, middle - 600010.5);
    EXPECT_GT(s.zones.mainRight, middle - 600010.5);
}

TEST(Import, WritesTheSectionAndTheFlowDataWithTheOverbanksK) {
    const TempFolder folder;
    ImportRequest r;
    r.geometry = TALLORN_MODEL_FIXTURE;
    r.station = "1500";
    r.units = "m";
    r.flowData = std::string(TALLORN_EXAMPLES_DIR) + "/big-wood-river/flowData.dat";
    const SectionFiles files = importSection(r);
    const RunInputs inputs = inputsFromTexts(files.flowData, files.survey, files.zones);
    ASSERT_EQ(inputs.survey.points.size(), 7U);
    EXPECT_EQ(inputs.survey.points[3].station, 25.0);
    EXPECT_EQ(inputs.survey.points[3].elevation, 98.5);
    EXPECT_EQ(inputs.survey.zones.mainLeft, 10.0);
    EXPECT_EQ(inputs.survey.zones.mainRight, 40.0);
    EXPECT_EQ(inputs.survey.zones.leftLimit, 0.0);
    EXPECT_EQ(inputs.survey.zones.rightLimit, 50.0);
    EXPECT_EQ(inputs.flowData.kLeft, 1.0 / 0.06);
    EXPECT_EQ(inputs.flowData.kRight, 1.0 / 0.05);
    // The rest of the flow data as the file has it.
    EXPECT_EQ(inputs.flowData.designQ, 25.0);
    std::string said;
    for (const std::string& line : files.summary) {
        said += line + "\n";
    }
    const std::size_t at = said.find("--k-main: ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(std::stod(said.substr(at + 10)), 1.0 / 0.035);
}

} // namespace
} // namespace tallorn
