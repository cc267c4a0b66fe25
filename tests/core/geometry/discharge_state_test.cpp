#include "core/geometry/cross_section.hpp"
#include "util/error.hpp"
#include "util/number_text.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tallorn {
namespace {

// One stage of the rating tables: discharge, level, area, velocity and the two edge points
// (positions in `points`).
struct Stage {
    double Q, wse, area, velocity;
    std::size_t left, right;
};

void build(CrossSection& s, const std::vector<std::pair<double, double>>& stationElevation,
           const std::vector<Stage>& stages) {
    for (const auto& [station, elevation] : stationElevation) {
        SectionPoint p;
        p.station = station;
        p.elevation = elevation;
        s.points.push_back(p);
    }
    for (const Stage& st : stages) {
        s.wseByQ[st.Q] = st.wse;
        s.areaByQ[st.Q] = st.area;
        s.velocityByQ[st.Q] = st.velocity;
        s.leftPointByQ[st.Q] = st.left;
        s.rightPointByQ[st.Q] = st.right;
    }
}

// A valley whose right bank bends: 0 (0,4), 1 (2,2), 2 (4,0), 3 (6,2), 4 (8,3).
const std::vector<std::pair<double, double>> valley = {{0, 4}, {2, 2}, {4, 0}, {6, 2}, {8, 3}};
const std::vector<Stage> table = {
    {1, 1.0, 1.0, 1.0, 1, 3},   {2, 1.5, 2.25, 0.9, 1, 3},    {4, 2.5, 6.25, 0.64, 0, 4},
    {8, 4.5, 20.25, 0.4, 0, 4}, {16, 5.5, 30.25, 0.53, 0, 4},
};

// Interpolation between two stages of the table, written out from its definition.
double between(double Q, double Qlo, double vlo, double Qhi, double vhi) {
    return vlo + (Q - Qlo) / (Qhi - Qlo) * (vhi - vlo);
}

// Each row's edges are worked by hand from the table: the left edge takes the first stage at
// or above Q, the right edge the first strictly above Q; a stage within 0.01 of Q gives the
// station of its point, otherwise the line through the point and its inner neighbour is cut
// at the water level, clipped to the ends of the section. Tolerance: a few ulp of the inputs.
TEST(LocateDischarge, LevelsAndEdgesFromTheTables) {
    struct Row {
        const char* name;
        double Q;
        double wse, area, velocity, leftEdge, rightEdge;
    };
    const double up = between(2.005, 2, 1.5, 4, 2.5); // level 0.005 above the stage Q = 2
    const double mid = between(12, 8, 4.5, 16, 5.5);  // level halfway from Q = 8 to 16
    const Row rows[] = {
        // right: next stage Q = 4, line (6,2)-(8,3) cut at 1.5 -> 6 + (1.5 - 2) / 1 * 2 = 5
        {"exactly a tabulated discharge", 2, 1.5, 2.25, 0.9, 2, 5},
        // both edges take the stage Q = 2: stations of points 1 and 3
        {"0.005 below a tabulated discharge", 1.995, 1.5, 2.25, 0.9, 2, 6},
        // left: line (2,2)-(0,4) cut at `up`; right: line (6,2)-(8,3) cut at `up`
        {"0.005 above a tabulated discharge", 2.005, up, between(2.005, 2, 2.25, 4, 6.25),
         between(2.005, 2, 0.9, 4, 0.64), 2 + (up - 2) / (4 - 2) * (0 - 2), 6 + (up - 2) * 2},
        // 1 - 0.991 is within 0.01 (1 - 0.99 is not: it rounds to 0.010000000000000009)
        {"0.009 below the smallest discharge", 0.991, 1.0, 1.0, 1.0, 2, 6},
        // at 5.0 the lines cut at -1 and 12, clipped to 0 and 8
        {"edges beyond the ends of the section", 12, mid, between(12, 8, 20.25, 16, 30.25),
         between(12, 8, 0.4, 16, 0.53), 0, 8},
        // no stage lies above: the last counts as a match, point 4 at station 8
        {"the largest tabulated discharge", 16, 5.5, 30.25, 0.53, 0, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CrossSection s(noFile);
        build(s, valley, table);
        s.locateDischarge(row.Q);
        EXPECT_NEAR(s.wse, row.wse, 1e-12);
        EXPECT_NEAR(s.flowArea, row.area, 1e-12);
        EXPECT_NEAR(s.meanVelocity, row.velocity, 1e-12);
        EXPECT_NEAR(s.leftEdge, row.leftEdge, 1e-12);
        EXPECT_NEAR(s.rightEdge, row.rightEdge, 1e-12);
        EXPECT_NEAR(s.topWidth, row.rightEdge - row.leftEdge, 1e-12);
    }
}

// The hand values of the interpolated row, to guard the row above against a slip.
TEST(LocateDischarge, InterpolatedRowByHand) {
    CrossSection s(noFile);
    build(s, valley, table);
    s.locateDischarge(2.005);
    EXPECT_NEAR(s.wse, 1.5025, 1e-12);
    EXPECT_NEAR(s.flowArea, 2.26, 1e-12);
    EXPECT_NEAR(s.meanVelocity, 0.89935, 1e-12);
    EXPECT_NEAR(s.leftEdge, 2.4975, 1e-12);
    EXPECT_NEAR(s.rightEdge, 5.005, 1e-12);
}

// The tolerance is inclusive: 0.01 - 0 is exactly the double 0.01, so Q = 0 takes the stage
// Q = 0.01 unchanged instead of falling out of the tables.
TEST(LocateDischarge, AStageExactlyTheToleranceAboveCounts) {
    CrossSection s(noFile);
    build(s, valley, {{0.01, 0.5, 0.25, 0.04, 1, 3}, {1, 1.0, 1.0, 1.0, 1, 3}});
    s.locateDischarge(0.0);
    EXPECT_EQ(s.wse, 0.5);
    EXPECT_EQ(s.flowArea, 0.25);
    EXPECT_EQ(s.meanVelocity, 0.04);
    EXPECT_EQ(s.leftEdge, 2.0);
    EXPECT_EQ(s.rightEdge, 6.0);
}

// The left edge recorded at point 3 and the right one cut on the line (2,2)-(4,0) at 1.5,
// 2 + (1.5 - 2) / (0 - 2) * 2 = 2.5: the edges cross, the width is still 6 - 2.5.
TEST(LocateDischarge, TopWidthIsNeverNegative) {
    CrossSection s(noFile);
    build(s, valley, {{2, 1.5, 2.25, 0.9, 3, 3}, {4, 2.5, 6.25, 0.64, 0, 2}});
    s.locateDischarge(2);
    EXPECT_EQ(s.leftEdge, 6.0);
    EXPECT_NEAR(s.rightEdge, 2.5, 1e-12);
    EXPECT_NEAR(s.topWidth, 3.5, 1e-12);
}

// Flat banks: (0,2)-(2,2) on the left, (6,3)-(8,3) on the right. No line can be cut, and the
// edges are the stations of the recorded points.
TEST(LocateDischarge, EqualElevationsGiveTheRecordedPoint) {
    CrossSection s(noFile);
    build(s, {{0, 2}, {2, 2}, {4, 0}, {6, 3}, {8, 3}},
          {{1, 1.0, 1.0, 1.0, 0, 4}, {3, 2.0, 4.0, 0.75, 0, 4}});
    s.locateDischarge(2);
    EXPECT_NEAR(s.wse, 1.5, 1e-12);
    EXPECT_EQ(s.leftEdge, 0.0);
    EXPECT_EQ(s.rightEdge, 8.0);
    EXPECT_EQ(s.topWidth, 8.0);
}

// A discharge outside the tables comes back as a Failure that names the discharge and the range
// of the table, and leaves the state of the section as it was; nothing is printed or read.
TEST(LocateDischarge, OutsideTheTablesIsAFailure) {
    struct Row {
        const char* name;
        double Q;
        bool empty;
        const char* phrase;
    };
    const Row rows[] = {
        {"more than 0.01 below the smallest discharge", 0.985, false, "from 1 to 16 m3/s"},
        {"above the largest discharge", 16.001, false, "from 1 to 16 m3/s"},
        {"empty tables", 1.0, true, "rating curve"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CrossSection s(noFile);
        build(s, valley, row.empty ? std::vector<Stage>{} : table);
        s.wse = -7.0;
        try {
            s.locateDischarge(row.Q);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::outOfRatingCurve);
            const std::string message = failure.what();
            EXPECT_NE(message.find("the discharge " + printedNumber(row.Q) + " m3/s"),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find(row.phrase), std::string::npos) << message;
        }
        EXPECT_EQ(s.wse, -7.0);
    }
}

} // namespace
} // namespace tallorn
