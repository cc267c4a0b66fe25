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

} // namespace
} // namespace tallorn::report
