#include "report/page.hpp"
#include "report/record.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tallorn::report {
namespace {

// Discharges of a stage-ordered table (elevations 0, 1, 2, ...) and the stretches where the
// discharge falls as the stage rises, worked by hand.
TEST(FallingStretches, MarksEveryRunOfFallingDischarge) {
    using Stretches = std::vector<std::pair<std::size_t, std::size_t>>;
    const struct {
        const char* name;
        std::vector<double> discharges;
        Stretches expected;
    } cases[] = {
        {"rising throughout", {0.1, 0.5, 2.0, 7.5}, {}},
        {"equal discharges do not fall", {1.0, 1.0, 2.0}, {}},
        {"one fall", {1.0, 3.0, 2.0, 4.0}, {{1, 2}}},
        {"falls over two stages", {5.0, 4.0, 3.0, 6.0}, {{0, 2}}},
        {"two separate falls", {1.0, 0.5, 2.0, 1.5, 3.0}, {{0, 1}, {2, 3}}},
        {"fall at the top", {1.0, 2.0, 1.9}, {{1, 2}}},
        {"one stage", {1.0}, {}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Stage> stages;
        for (std::size_t i = 0; i < c.discharges.size(); ++i) {
            stages.push_back({static_cast<double>(i), c.discharges[i]});
        }
        EXPECT_EQ(fallingStretches(stages), c.expected);
    }
}

// The page is drawn from a record alone: a three-point section built here, two discharges, the
// run's formula and one the input does not allow.
TEST(RenderReport, DrawsARecordBuiltInCode) {
    RunRecord run;
    run.flowDataHeader = "hand-made <record>";
    run.sectionHeader = "three points";
    run.designQ = 2.0;
    run.formulaKey = "\"MPM\"";
    for (const auto& [x, z] : std::vector<std::pair<double, double>>{{0, 2}, {1, 0}, {2, 2}}) {
        SectionPoint p;
        p.station = x;
        p.elevation = z;
        p.surveyed = true;
        run.points.push_back(p);
    }
    run.segmentK = {30, 30};
    run.mainLeftStation = 0.5;
    run.mainRightStation = 1.5;
    run.leftLimitStation = -1;
    run.rightLimitStation = 3;
    run.stages = {{0.05, 0.001}, {0.5, 1.0}, {1.0, 2.5}};
    run.surfaces = {{1.0, 0.5, 0.75, 1.25}, {2.0, 0.875, 0.5625, 1.4375}};
    FormulaSeries mpm;
    mpm.name = "MPM";
    mpm.key = run.formulaKey;
    mpm.computed = true;
    mpm.bareCapacity = {0.0, 5.3};
    mpm.armourCapacity = {0.0, 2.65};
    FormulaSeries sj;
    sj.formula = &sjFormula;
    sj.name = "S&J";
    sj.reason = "it needs an angle of repose";
    run.formulas = {mpm, sj};

    const std::string page = renderReport(run);
    EXPECT_NE(page.find("hand-made &lt;record&gt;"), std::string::npos);
    // The result row of the design discharge, as Bedload-Output.txt prints it: 5.3 / 2.65 = 2.
    EXPECT_NE(page.find("<tr><td>2</td><td>5.3</td><td>2</td><td>2.65</td><td>1</td></tr>"),
              std::string::npos);
    EXPECT_NE(page.find("id=\"design-water-surface\" data-discharge=\"2\" data-wse=\"0.875\""),
              std::string::npos);
    EXPECT_NE(page.find("S&amp;J is not computed: it needs an angle of repose"), std::string::npos);
}

// Ground from a terrain model beyond the surveyed ends in its own colour, and the water surface
// of a record's largest discharge; neither on a survey alone.
TEST(RenderReport, DrawsTheTerrainAndTheRecordsLargestWaterSurface) {
    RunRecord run;
    run.designQ = 2.0;
    for (const auto& [x, z] :
         std::vector<std::pair<double, double>>{{-3, 4}, {-2, 3}, {0, 2}, {1, 0}, {2, 2}, {4, 3}}) {
        SectionPoint p;
        p.station = x;
        p.elevation = z;
        run.points.push_back(p);
    }
    run.segmentK = {20, 20, 30, 30, 20};
    run.mainLeftStation = 0;
    run.mainRightStation = 2;
    run.leftLimitStation = -1;
    run.rightLimitStation = 3;
    run.surfaces = {{2.0, 0.875, 0.5625, 1.4375}};
    run.formulaKey = "\"MPM\"";
    FormulaSeries mpm;
    mpm.name = "MPM";
    mpm.key = run.formulaKey;
    mpm.computed = true;
    mpm.bareCapacity = {5.3};
    mpm.armourCapacity = {2.65};
    run.formulas = {mpm};
    const std::string plain = renderReport(run);
    EXPECT_EQ(plain.find("class=\"terrain\""), std::string::npos);
    EXPECT_EQ(plain.find("record-largest-water-surface"), std::string::npos);

    run.surveyedLeft = 0;
    run.surveyedRight = 2;
    run.recordLargest = WaterSurface{5.0, 2.5, -2.5, 3.5};
    const std::string page = renderReport(run);
    const std::size_t first = page.find("class=\"terrain\"");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(page.find("class=\"terrain\"", first + 1), std::string::npos); // both sides
    EXPECT_NE(page.find("id=\"record-largest-water-surface\" data-discharge=\"5\" "
                        "data-wse=\"2.5\" data-left=\"-2.5\" data-right=\"3.5\""),
              std::string::npos);
    EXPECT_NE(page.find("ground from the terrain model"), std::string::npos);
}

} // namespace
} // namespace tallorn::report
