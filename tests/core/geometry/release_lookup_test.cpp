#include "core/geometry/release_lookup.hpp"

#include "core/geometry/profile.hpp"
#include "core/geometry/rating_table.hpp"
#include "core/hydraulics/resistance_law.hpp"
#include "core/release_policy.hpp"
#include "tests/support/hand_section.hpp"
#include "util/error.hpp"
#include "util/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tallorn {
namespace {

// A profile of these points only: the look-up reads no more of it.
Profile pointsOnly(const std::vector<std::pair<double, double>>& xz) {
    Profile p;
    p.points = handPoints(xz);
    return p;
}

// A rating table of these stages, in the order given.
RatingTable tableOf(const std::vector<Stage>& stages) {
    RatingTable table;
    table.stages = stages;
    return table;
}

// A valley whose right bank bends: 0 (0,4), 1 (2,2), 2 (4,0), 3 (6,2), 4 (8,3).
const Profile valley = pointsOnly({{0, 4}, {2, 2}, {4, 0}, {6, 2}, {8, 3}});
// Stages as {wse, discharge, area, velocity, left point, right point}.
const std::vector<Stage> stages = {
    {1.0, 1, 1.0, 1.0, 1, 3},   {1.5, 2, 2.25, 0.9, 1, 3},    {2.5, 4, 6.25, 0.64, 0, 4},
    {4.5, 8, 20.25, 0.4, 0, 4}, {5.5, 16, 30.25, 0.53, 0, 4},
};

// Interpolation between two stages of the table, written out from its definition.
double between(double Q, double Qlo, double vlo, double Qhi, double vhi) {
    return vlo + (Q - Qlo) / (Qhi - Qlo) * (vhi - vlo);
}

// Each row's edges are worked by hand from the table: the left edge takes the first stage at
// or above Q, the right edge the first strictly above Q; a stage within 0.01 of Q gives the
// station of its point, otherwise the line through the point and its inner neighbour is cut
// at the water level, clipped to the ends of the section. The strips run from the left point
// of the first stage to the right point of the second (at the largest discharge, the last
// stage's). Release 3 records the top width, release 2 none. Tolerance: a few ulp of the inputs.
TEST(ReleaseLookup, LevelsAndEdgesFromTheTable) {
    struct Row {
        const char* name;
        double Q;
        double wse, area, velocity, leftEdge, rightEdge;
        std::size_t firstPoint, lastPoint;
    };
    const double up = between(2.005, 2, 1.5, 4, 2.5); // level 0.005 above the stage Q = 2
    const double mid = between(12, 8, 4.5, 16, 5.5);  // level halfway from Q = 8 to 16
    const Row rows[] = {
        // right: next stage Q = 4, line (6,2)-(8,3) cut at 1.5 -> 6 + (1.5 - 2) / 1 * 2 = 5
        {"exactly a tabulated discharge", 2, 1.5, 2.25, 0.9, 2, 5, 1, 4},
        // both edges take the stage Q = 2: stations of points 1 and 3
        {"0.005 below a tabulated discharge", 1.995, 1.5, 2.25, 0.9, 2, 6, 1, 3},
        // left: line (2,2)-(0,4) cut at `up`; right: line (6,2)-(8,3) cut at `up`
        {"0.005 above a tabulated discharge", 2.005, up, between(2.005, 2, 2.25, 4, 6.25),
         between(2.005, 2, 0.9, 4, 0.64), 2 + (up - 2) / (4 - 2) * (0 - 2), 6 + (up - 2) * 2, 0, 4},
        // 1 - 0.991 is within 0.01 (1 - 0.99 is not: it rounds to 0.010000000000000009)
        {"0.009 below the smallest discharge", 0.991, 1.0, 1.0, 1.0, 2, 6, 1, 3},
        // at 5.0 the lines cut at -1 and 12, clipped to 0 and 8
        {"edges beyond the ends of the section", 12, mid, between(12, 8, 20.25, 16, 30.25),
         between(12, 8, 0.4, 16, 0.53), 0, 8, 0, 4},
        // no stage lies above: the last counts as a match, point 4 at station 8
        {"the largest tabulated discharge", 16, 5.5, 30.25, 0.53, 0, 8, 0, 4},
    };
    const ReleaseLookup lookup(tableOf(stages));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SectionState s = lookup.at(valley, row.Q, release3Policy);
        EXPECT_EQ(s.discharge, row.Q);
        EXPECT_NEAR(s.wse, row.wse, 1e-12);
        EXPECT_NEAR(s.area, row.area, 1e-12);
        EXPECT_NEAR(s.velocity, row.velocity, 1e-12);
        EXPECT_NEAR(s.leftEdge, row.leftEdge, 1e-12);
        EXPECT_NEAR(s.rightEdge, row.rightEdge, 1e-12);
        EXPECT_NEAR(s.topWidth, row.rightEdge - row.leftEdge, 1e-12);
        EXPECT_EQ(s.firstPoint, row.firstPoint);
        EXPECT_EQ(s.lastPoint, row.lastPoint);

        const SectionState r2 = lookup.at(valley, row.Q, release2Policy);
        EXPECT_EQ(r2.topWidth, 0.0);
        EXPECT_EQ(r2.wse, s.wse);
        EXPECT_EQ(r2.leftEdge, s.leftEdge);
        EXPECT_EQ(r2.rightEdge, s.rightEdge);
    }
}

// The hand values of the interpolated row, to guard the row above against a slip.
TEST(ReleaseLookup, InterpolatedRowByHand) {
    const SectionState s = ReleaseLookup(tableOf(stages)).at(valley, 2.005, release3Policy);
    EXPECT_NEAR(s.wse, 1.5025, 1e-12);
    EXPECT_NEAR(s.area, 2.26, 1e-12);
    EXPECT_NEAR(s.velocity, 0.89935, 1e-12);
    EXPECT_NEAR(s.leftEdge, 2.4975, 1e-12);
    EXPECT_NEAR(s.rightEdge, 5.005, 1e-12);
}

// The tolerance is inclusive: 0.01 - 0 is exactly the double 0.01, so Q = 0 takes the stage
// Q = 0.01 unchanged instead of falling out of the table.
TEST(ReleaseLookup, AStageExactlyTheToleranceAboveCounts) {
    const ReleaseLookup lookup(tableOf({{0.5, 0.01, 0.25, 0.04, 1, 3}, {1.0, 1, 1.0, 1.0, 1, 3}}));
    const SectionState s = lookup.at(valley, 0.0, release3Policy);
    EXPECT_EQ(s.wse, 0.5);
    EXPECT_EQ(s.area, 0.25);
    EXPECT_EQ(s.velocity, 0.04);
    EXPECT_EQ(s.leftEdge, 2.0);
    EXPECT_EQ(s.rightEdge, 6.0);
}

// The left edge recorded at point 3 and the right one cut on the line (2,2)-(4,0) at 1.5,
// 2 + (1.5 - 2) / (0 - 2) * 2 = 2.5: the edges cross, the width is still 6 - 2.5.
TEST(ReleaseLookup, TopWidthIsNeverNegative) {
    const ReleaseLookup lookup(tableOf({{1.5, 2, 2.25, 0.9, 3, 3}, {2.5, 4, 6.25, 0.64, 0, 2}}));
    const SectionState s = lookup.at(valley, 2, release3Policy);
    EXPECT_EQ(s.leftEdge, 6.0);
    EXPECT_NEAR(s.rightEdge, 2.5, 1e-12);
    EXPECT_NEAR(s.topWidth, 3.5, 1e-12);
}

// Flat banks: (0,2)-(2,2) on the left, (6,3)-(8,3) on the right. No line can be cut, and the
// edges are the stations of the recorded points.
TEST(ReleaseLookup, EqualElevationsGiveTheRecordedPoint) {
    const Profile flatBanks = pointsOnly({{0, 2}, {2, 2}, {4, 0}, {6, 3}, {8, 3}});
    const ReleaseLookup lookup(tableOf({{1.0, 1, 1.0, 1.0, 0, 4}, {2.0, 3, 4.0, 0.75, 0, 4}}));
    const SectionState s = lookup.at(flatBanks, 2, release3Policy);
    EXPECT_NEAR(s.wse, 1.5, 1e-12);
    EXPECT_EQ(s.leftEdge, 0.0);
    EXPECT_EQ(s.rightEdge, 8.0);
    EXPECT_EQ(s.topWidth, 8.0);
}

// A discharge outside the table comes back as a Failure that names the discharge and the range
// of the table; nothing is printed or read.
TEST(ReleaseLookup, OutsideTheTableIsAFailure) {
    struct Row {
        const char* name;
        double Q;
        bool empty;
        const char* phrase;
    };
    const Row rows[] = {
        {"more than 0.01 below the smallest discharge", 0.985, false, "from 1 to 16 m3/s"},
        {"above the largest discharge", 16.001, false, "from 1 to 16 m3/s"},
        {"empty table", 1.0, true, "rating curve"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ReleaseLookup lookup(tableOf(row.empty ? std::vector<Stage>{} : stages));
        try {
            lookup.at(valley, row.Q, release3Policy);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::outOfRatingCurve);
            const std::string message = failure.what();
            EXPECT_NE(message.find("the discharge " + printedNumber(row.Q) + " m3/s"),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find(row.phrase), std::string::npos) << message;
        }
    }
}

TEST(ReleaseLookup, SmallestAndLargestDischarge) {
    const ReleaseLookup lookup(tableOf(stages));
    EXPECT_EQ(lookup.smallestDischarge(), 1.0);
    EXPECT_EQ(lookup.largestDischarge(), 16.0);
    const ReleaseLookup empty(tableOf({}));
    EXPECT_TRUE(empty.byDischarge().empty());
    EXPECT_EQ(empty.smallestDischarge(), 0.0);
    EXPECT_EQ(empty.largestDischarge(), 0.0);
}

// With no slope every stage gives the discharge 0 exactly; the look-up keeps the first stage,
// the worked three-point section (0,2),(1,0),(2,2) at h = 0.05 with its 0.00125 m2.
TEST(ReleaseLookup, AnExactlyRepeatedDischargeKeepsTheLowerStage) {
    const Profile p = handProfile({{0, 2}, {1, 0}, {2, 2}}, {30, 30}, 0, 7);
    const RatingTable table = buildRatingTable(p, 0.0, ConstantResistance{});
    ASSERT_GT(table.stages.size(), 100u);
    for (const Stage& s : table.stages) {
        ASSERT_EQ(s.discharge, 0.0) << "stage " << s.wse;
    }
    const ReleaseLookup lookup(table);
    ASSERT_EQ(lookup.byDischarge().size(), 1u);
    const Stage& kept = lookup.byDischarge().front();
    EXPECT_EQ(kept.discharge, 0.0);
    EXPECT_EQ(kept.wse, 0.05);
    EXPECT_NEAR(kept.area, 0.00125, 1e-12 * 0.00125);
    EXPECT_EQ(kept.velocity, 0.0);
    EXPECT_EQ(kept.leftPoint, 0u);
    EXPECT_EQ(kept.rightPoint, 2u);
    EXPECT_EQ(lookup.at(p, 0.0, release3Policy).wse, 0.05);
}

// A narrow main channel (2 m bed, 1 m deep) between floodplains 100 m wide, rising 0.5 m to the
// ends, with kLeft = kRight = 5 against 21.1 / 0.5^(1/6) = 23.7 in the main channel: once the
// water spills over, the rough floodplain drags the composite coefficient of the whole wetted
// perimeter down, and the discharge falls back below that of lower stages. The look-up holds
// each discharge once, in ascending order, as the lowest stage that gave it, and a tabulated
// discharge gives back that stage's water surface.
TEST(ReleaseLookup, AFoldingRatingIsOrderedByDischarge) {
    const Profile p =
        prepareProfile(handSurvey({{0, 1.5}, {100, 1}, {101, 0}, {103, 0}, {104, 1}, {204, 1.5}},
                                  {99, 105, 100, 104}),
                       5, 5, 0.5);
    const RatingTable table = buildRatingTable(p, 0.01, ConstantResistance{});
    bool folds = false;
    for (std::size_t i = 1; i < table.stages.size(); ++i) {
        folds = folds || table.stages[i].discharge < table.stages[i - 1].discharge;
    }
    ASSERT_TRUE(folds) << "the rating must fold back for this test";

    const ReleaseLookup lookup(table);
    const std::vector<Stage>& byQ = lookup.byDischarge();
    std::set<double> discharges;
    for (const Stage& s : table.stages) {
        discharges.insert(s.discharge);
    }
    EXPECT_EQ(byQ.size(), discharges.size());
    for (std::size_t i = 0; i < byQ.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        if (i > 0) {
            EXPECT_LT(byQ[i - 1].discharge, byQ[i].discharge);
        }
        // The first stage, in stage order, that carries this discharge.
        std::size_t first = table.stages.size();
        for (std::size_t j = 0; j < table.stages.size() && first == table.stages.size(); ++j) {
            if (table.stages[j].discharge == byQ[i].discharge) {
                first = j;
            }
        }
        ASSERT_LT(first, table.stages.size()) << "not a stage of the table";
        const Stage& stage = table.stages[first];
        EXPECT_EQ(byQ[i].wse, stage.wse);
        EXPECT_EQ(byQ[i].area, stage.area);
        EXPECT_EQ(byQ[i].velocity, stage.velocity);
        EXPECT_EQ(byQ[i].leftPoint, stage.leftPoint);
        EXPECT_EQ(byQ[i].rightPoint, stage.rightPoint);

        const SectionState state = lookup.at(p, stage.discharge, release3Policy);
        EXPECT_EQ(state.wse, stage.wse);
        EXPECT_EQ(state.area, stage.area);
        EXPECT_EQ(state.velocity, stage.velocity);
    }
    EXPECT_EQ(lookup.smallestDischarge(), *discharges.begin());
    EXPECT_EQ(lookup.largestDischarge(), *discharges.rbegin());
}

} // namespace
} // namespace tallorn
