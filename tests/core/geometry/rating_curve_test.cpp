#include "core/geometry/cross_section.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tallorn {
namespace {

// A prepared section built in code: points, one coefficient per segment, the channel-zone
// limits and the stage range. topLevel == lowestElevation gives exactly one stage, at
// lowestElevation + 0.05.
void build(CrossSection& s, const std::vector<std::pair<double, double>>& stationElevation,
           const std::vector<double>& k, double leftLimit, double rightLimit, double lowest,
           double top) {
    for (const auto& [station, elevation] : stationElevation) {
        SectionPoint p;
        p.station = station;
        p.elevation = elevation;
        s.points.push_back(p);
    }
    s.segmentK = k;
    s.leftLimitStation = leftLimit;
    s.rightLimitStation = rightLimit;
    s.lowestElevation = lowest;
    s.topLevel = top;
}

// Gauckler-Manning-Strickler discharge of one flow zone: k A R^(2/3) S^(1/2).
double gms(double k, double area, double perimeter, double slope) {
    return k * area * std::pow(area / perimeter, 2.0 / 3.0) * std::sqrt(slope);
}

// Rounding differs between the reference and the program only in the order of a few products
// and powers, a few ulp, far below 1e-12 relative.
constexpr double rel = 1e-12;

void expectRelative(double actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, rel * std::fabs(expected)) << what;
}

// (0,2),(1,0),(2,2) at h = 0.05: both segments wetted over f = 0.05 / 2 = 0.025 of their
// length sqrt(5), each holding a triangle of depth 0.05 over the width 0.025, 0.000625 m2.
TEST(RatingCurve, WorkedThreePointSectionAtTheFirstStage) {
    CrossSection s(noFile);
    build(s, {{0, 2}, {1, 0}, {2, 2}}, {30, 30}, -1, 3, 0, 0);
    s.buildRatingCurve(0.01);
    ASSERT_EQ(s.wseByQ.size(), 1u);
    const double A = 0.00125;
    const double P = 0.05 * std::sqrt(5.0);
    const double Q = 0.1 * 30 * A * std::pow(A / P, 2.0 / 3.0);
    const auto& [key, h] = *s.wseByQ.begin();
    expectRelative(key, Q, "discharge");
    EXPECT_EQ(h, 0.05);
    expectRelative(s.areaByQ.at(key), A, "area");
    expectRelative(s.velocityByQ.at(key), Q / A, "velocity");
    EXPECT_EQ(s.leftPointByQ.at(key), 0u);
    EXPECT_EQ(s.rightPointByQ.at(key), 2u);
    expectRelative(s.compositeK, 30, "composite of two segments of 30");
}

// The stages grow by 0.05 from the lowest point and end with the first one above topLevel.
// Here the discharge rises with the stage, so the table order is the stage order.
TEST(RatingCurve, StagesRunFromJustAboveTheBedToJustAboveTopLevel) {
    CrossSection s(noFile);
    build(s, {{0, 2}, {1, 0}, {2, 2}}, {30, 30}, -1, 3, 0, 7);
    s.buildRatingCurve(0.01);
    std::vector<double> stages;
    for (const auto& [Q, h] : s.wseByQ) {
        stages.push_back(h);
    }
    ASSERT_GT(stages.size(), 100u);
    EXPECT_EQ(stages.front(), 0.05);
    for (std::size_t i = 1; i < stages.size(); ++i) {
        // repeated addition drifts by far less than 1e-9 over 141 stages
        EXPECT_NEAR(stages[i] - stages[i - 1], 0.05, 1e-9) << "stage " << i;
    }
    EXPECT_GT(stages.back(), 7.0);
    EXPECT_LE(stages[stages.size() - 2], 7.0);
    EXPECT_EQ(s.velocityByQ.size(), stages.size());
    EXPECT_EQ(s.areaByQ.size(), stages.size());
    EXPECT_EQ(s.leftPointByQ.size(), stages.size());
    EXPECT_EQ(s.rightPointByQ.size(), stages.size());
}

// A stage exactly equal to topLevel is followed by one more.
TEST(RatingCurve, AStageEqualToTopLevelIsFollowedByOneMore) {
    double h = 0.0;
    for (int i = 0; i < 4; ++i) {
        h = h + 0.05; // the fourth stage, as the stepping reaches it
    }
    CrossSection s(noFile);
    build(s, {{0, 2}, {1, 0}, {2, 2}}, {30, 30}, -1, 3, 0, h);
    s.buildRatingCurve(0.01);
    ASSERT_EQ(s.wseByQ.size(), 5u);
    EXPECT_EQ(s.wseByQ.rbegin()->second, h + 0.05);
}

// (0,1),(1,0),(2,2) with 20 on the left segment and 40 on the right one. The water above an
// end of the section adds a vertical wall h - z of that end, with that segment's coefficient,
// to the perimeter of the composite coefficient, but not to the channel-zone perimeter.
TEST(RatingCurve, EndWallsEnterTheCompositeRoughnessOnly) {
    const double r2 = std::sqrt(2.0);
    const double r5 = std::sqrt(5.0);
    struct Row {
        const char* name;
        double below; // lowestElevation; the one stage is below + 0.05
        bool rightFull;
    };
    const Row rows[] = {
        {"water above the left end (z = 1) only", 1.45, false},
        {"water above both ends", 2.45, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double h = row.below + 0.05;
        // Left segment: full, trapezoid of depths h - 1 and h, bed length sqrt(2), wall h - 1.
        const double a0 = ((h - 1) + h) * 0.5;
        const double l0 = r2;
        const double wall0 = h - 1;
        // Right segment: full (depths h and h - 2, wall h - 2), or rising: wetted over h / 2
        // of its length sqrt(5), a triangle of depth h and width h / 2.
        const double a1 = row.rightFull ? (h + (h - 2)) * 0.5 : h * (h / 2) * 0.5;
        const double l1 = row.rightFull ? r5 : r5 * (h / 2);
        const double wall1 = row.rightFull ? h - 2 : 0.0;
        const double perimeter = (l0 + wall0) + (l1 + wall1);
        const double sum = (l0 + wall0) / std::pow(20.0, 1.5) + (l1 + wall1) / std::pow(40.0, 1.5);
        const double k = std::pow(perimeter / sum, 2.0 / 3.0);
        // Without the walls the composite would differ well beyond the tolerance.
        const double kNoWall =
            std::pow((l0 + l1) / (l0 / std::pow(20.0, 1.5) + l1 / std::pow(40.0, 1.5)), 2.0 / 3.0);
        ASSERT_GT(std::fabs(k - kNoWall), 0.1);

        CrossSection s(noFile);
        build(s, {{0, 1}, {1, 0}, {2, 2}}, {20, 40}, -1, 3, row.below, row.below);
        s.buildRatingCurve(0.01);
        ASSERT_EQ(s.wseByQ.size(), 1u);
        const double key = s.wseByQ.begin()->first;
        expectRelative(s.compositeK, k, "composite coefficient");
        expectRelative(key, gms(k, a0 + a1, l0 + l1, 0.01), "discharge");
        expectRelative(s.areaByQ.at(key), a0 + a1, "area");
        EXPECT_EQ(s.leftPointByQ.at(key), 0u);
        EXPECT_EQ(s.rightPointByQ.at(key), 2u);
    }
}

// With no slope every stage gives the discharge 0 exactly; the tables keep the first stage.
TEST(RatingCurve, AnExactlyRepeatedDischargeKeepsTheLowerStage) {
    CrossSection s(noFile);
    build(s, {{0, 2}, {1, 0}, {2, 2}}, {30, 30}, -1, 3, 0, 7);
    s.buildRatingCurve(0.0);
    ASSERT_EQ(s.wseByQ.size(), 1u);
    EXPECT_EQ(s.wseByQ.begin()->first, 0.0);
    EXPECT_EQ(s.wseByQ.at(0.0), 0.05);
    expectRelative(s.areaByQ.at(0.0), 0.00125, "area of the first stage"); // worked example
    EXPECT_EQ(s.velocityByQ.at(0.0), 0.0);
    EXPECT_EQ(s.leftPointByQ.at(0.0), 0u);
    EXPECT_EQ(s.rightPointByQ.at(0.0), 2u);
}

// Two pools at elevation 0 (points 1 and 3) split by a hump of 1 at point 2: the walks start at
// point 3, so the first stage wets the right pool only: a falling triangle 1 x 0.05 x 0.05 / 2
// and a rising one of a third of it.
TEST(RatingCurve, OfEquallyLowPointsTheWalksStartFromTheLast) {
    CrossSection s(noFile);
    build(s, {{0, 3}, {1, 0}, {2, 1}, {3, 0}, {4, 3}}, {30, 30, 30, 30}, -1, 5, 0, 0);
    s.buildRatingCurve(0.01);
    ASSERT_EQ(s.wseByQ.size(), 1u);
    const double key = s.wseByQ.begin()->first;
    EXPECT_EQ(s.leftPointByQ.at(key), 2u);
    EXPECT_EQ(s.rightPointByQ.at(key), 4u);
    expectRelative(s.areaByQ.at(key), 0.00125 + 0.00125 / 3, "area of the right pool");
}

// When a walk finds no point above the water it takes the end point of the section on that
// side: the lowest point is itself the end, or the end lies exactly at the stage.
TEST(RatingCurve, AWalkWithoutAnEdgeTakesTheEndPoint) {
    const double h = 0.0 + 0.05; // the one stage
    struct Row {
        const char* name;
        std::vector<std::pair<double, double>> points;
        std::size_t left, right;
        double area; // triangles of depth h over the wetted width
    };
    const Row rows[] = {
        {"lowest point first", {{0, 0}, {1, 1}, {2, 3}}, 0, 1, 1 * h * 0.5 * h},
        {"lowest point last", {{0, 3}, {1, 1}, {2, 0}}, 1, 2, 1 * h * 0.5 * h},
        {"right end exactly at the stage",
         {{0, 3}, {1, 0}, {2, h}},
         0,
         2,
         1 * h * 0.5 * (h / 3) + 1 * h * 0.5},
        {"left end exactly at the stage",
         {{0, h}, {1, 0}, {2, 3}},
         0,
         2,
         1 * h * 0.5 + 1 * h * 0.5 * (h / 3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CrossSection s(noFile);
        build(s, row.points, {30, 30}, -1, 3, 0, 0);
        s.buildRatingCurve(0.01);
        ASSERT_EQ(s.wseByQ.size(), 1u);
        const double key = s.wseByQ.begin()->first;
        EXPECT_EQ(s.leftPointByQ.at(key), row.left);
        EXPECT_EQ(s.rightPointByQ.at(key), row.right);
        expectRelative(s.areaByQ.at(key), row.area, "area");
        EXPECT_GT(key, 0.0);
    }
}

// Edges are taken by value, the last coinciding point winning; a copy of the left edge that
// stands past the lowest point (the removal of coincident points keeps both when a wall point
// lies between them) must not become the left edge: it would bound the water from the wrong
// side, with no point after it. Here the left edge (10 - 1e-11, 3.1) coincides with the last
// point (10, 3.1), and the lowest point (10, 0.5) lies between them.
TEST(RatingCurve, ACopyOfTheLeftEdgePastTheLowestPointIsNotTaken) {
    CrossSection s(noFile);
    build(s, {{0, 3}, {10 - 1e-11, 3.1}, {10, 0.5}, {10, 3.1}}, {30, 30, 30}, -1, 11, 0.5, 0.5);
    s.buildRatingCurve(0.01);
    ASSERT_EQ(s.wseByQ.size(), 1u);
    const double key = s.wseByQ.begin()->first;
    EXPECT_EQ(s.leftPointByQ.at(key), 1u);
    EXPECT_EQ(s.rightPointByQ.at(key), 3u);
}

// (0,2),(1,0),(3,2) at h = 0.05: the left segment holds a0 = 0.000625 over l0 = 0.025 sqrt(5),
// the right one a1 = 0.00125 over l1 = 0.025 sqrt(8). Inside the channel zone they flow as one
// zone; a segment that touches a limit station is a floodplain segment on its own.
TEST(RatingCurve, ChannelZoneNeedsBothStationsStrictlyInside) {
    const double a0 = 0.000625;
    const double a1 = 0.00125;
    const double l0 = 0.025 * std::sqrt(5.0);
    const double l1 = 0.025 * std::sqrt(8.0);
    const double oneZone = gms(30, a0 + a1, l0 + l1, 0.01);
    const double apart = gms(30, a0, l0, 0.01) + gms(30, a1, l1, 0.01);
    ASSERT_GT(std::fabs(oneZone - apart), 1e-3 * apart); // the two readings differ
    struct Row {
        const char* name;
        double leftLimit, rightLimit, Q;
    };
    const Row rows[] = {
        {"both segments inside", -1, 4, oneZone},
        {"left segment begins at the left limit", 0, 4, apart},
        {"right segment ends at the right limit", -1, 3, apart},
        {"both touch a limit", 1, 3, apart},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CrossSection s(noFile);
        build(s, {{0, 2}, {1, 0}, {3, 2}}, {30, 30}, row.leftLimit, row.rightLimit, 0, 0);
        s.buildRatingCurve(0.01);
        ASSERT_EQ(s.wseByQ.size(), 1u);
        const double key = s.wseByQ.begin()->first;
        expectRelative(key, row.Q, "discharge");
        expectRelative(s.areaByQ.at(key), a0 + a1, "area");
    }
}

// Trapezoid of bottom width b = 4 and side slopes m = 2 (horizontal per vertical), banks 2 m
// high, one coefficient 30: A = (b + m y) y and P = b + 2 y sqrt(1 + m^2) in closed form at every
// stage below the bank tops.
TEST(RatingCurve, TrapezoidMatchesTheClosedForm) {
    const double b = 4;
    const double m = 2;
    const double S = 0.002;
    CrossSection s(noFile);
    build(s, {{0, 2}, {4, 0}, {8, 0}, {12, 2}}, {30, 30, 30}, -1, 13, 0, 7);
    s.buildRatingCurve(S);
    int checked = 0;
    for (const auto& [Q, y] : s.wseByQ) {
        if (y >= 2) {
            continue;
        }
        SCOPED_TRACE("depth " + std::to_string(y));
        const double A = (b + m * y) * y;
        const double P = b + 2 * y * std::sqrt(1 + m * m);
        expectRelative(Q, gms(30, A, P, S), "discharge");
        expectRelative(s.areaByQ.at(Q), A, "area");
        expectRelative(s.velocityByQ.at(Q), gms(30, A, P, S) / A, "velocity");
        EXPECT_EQ(s.leftPointByQ.at(Q), 0u);
        EXPECT_EQ(s.rightPointByQ.at(Q), 3u);
        ++checked;
    }
    EXPECT_GE(checked, 39); // stages 0.05 .. 1.95
    // The last stage overtops both ends; walls and segments all carry 30.
    expectRelative(s.compositeK, 30, "composite of segments of 30");
}

} // namespace
} // namespace tallorn
