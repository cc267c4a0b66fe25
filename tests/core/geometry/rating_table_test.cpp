#include "core/geometry/rating_table.hpp"

#include "core/geometry/profile.hpp"
#include "core/geometry/release_lookup.hpp"
#include "core/hydraulics/resistance_law.hpp"
#include "core/hydraulics/variable_power.hpp"
#include "tests/support/hand_section.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tallorn {
namespace {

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

// The main channel keeps the coefficients of the profile at every stage.
const ConstantResistance constant;

const double d90 = 0.064;

// (0,2),(1,0),(2,2) at h = 0.05: both segments wetted over f = 0.05 / 2 = 0.025 of their
// length sqrt(5), each holding a triangle of depth 0.05 over the width 0.025, 0.000625 m2.
TEST(RatingTable, WorkedThreePointSectionAtTheFirstStage) {
    const Profile p = handProfile({{0, 2}, {1, 0}, {2, 2}}, {30, 30}, 0, 0);
    const RatingTable table = buildRatingTable(p, 0.01, constant);
    ASSERT_EQ(table.stages.size(), 1u);
    const double A = 0.00125;
    const double P = 0.05 * std::sqrt(5.0);
    const double Q = 0.1 * 30 * A * std::pow(A / P, 2.0 / 3.0);
    const Stage& s = table.stages.front();
    expectRelative(s.discharge, Q, "discharge");
    EXPECT_EQ(s.wse, 0.05);
    expectRelative(s.area, A, "area");
    expectRelative(s.velocity, Q / A, "velocity");
    EXPECT_EQ(s.leftPoint, 0u);
    EXPECT_EQ(s.rightPoint, 2u);
    expectRelative(table.compositeK, 30, "composite of two segments of 30");
}

// The stages grow by 0.05 from the lowest point and end with the first one above topLevel.
// Here the discharge rises with the stage, so the look-up by discharge holds every stage in
// the same order.
TEST(RatingTable, StagesRunFromJustAboveTheBedToJustAboveTopLevel) {
    const Profile p = handProfile({{0, 2}, {1, 0}, {2, 2}}, {30, 30}, 0, 7);
    const RatingTable table = buildRatingTable(p, 0.01, constant);
    const std::vector<Stage>& stages = table.stages;
    ASSERT_GT(stages.size(), 100u);
    EXPECT_EQ(stages.front().wse, 0.05);
    for (std::size_t i = 1; i < stages.size(); ++i) {
        // repeated addition drifts by far less than 1e-9 over 141 stages
        EXPECT_NEAR(stages[i].wse - stages[i - 1].wse, 0.05, 1e-9) << "stage " << i;
        EXPECT_GT(stages[i].discharge, stages[i - 1].discharge) << "stage " << i;
    }
    EXPECT_GT(stages.back().wse, 7.0);
    EXPECT_LE(stages[stages.size() - 2].wse, 7.0);
    const ReleaseLookup lookup(table);
    ASSERT_EQ(lookup.byDischarge().size(), stages.size());
    for (std::size_t i = 0; i < stages.size(); ++i) {
        EXPECT_EQ(lookup.byDischarge()[i].wse, stages[i].wse) << "stage " << i;
    }
}

// A stage exactly equal to topLevel is followed by one more.
TEST(RatingTable, AStageEqualToTopLevelIsFollowedByOneMore) {
    double h = 0.0;
    for (int i = 0; i < 4; ++i) {
        h = h + 0.05; // the fourth stage, as the stepping reaches it
    }
    const Profile p = handProfile({{0, 2}, {1, 0}, {2, 2}}, {30, 30}, 0, h);
    const RatingTable table = buildRatingTable(p, 0.01, constant);
    ASSERT_EQ(table.stages.size(), 5u);
    EXPECT_EQ(table.stages.back().wse, h + 0.05);
}

// (0,1),(1,0),(2,2) with 20 on the left segment and 40 on the right one. The water above an
// end of the section adds a vertical wall h - z of that end, with that segment's coefficient,
// to the perimeter of the composite coefficient, but not to the channel-zone perimeter.
TEST(RatingTable, EndWallsEnterTheCompositeRoughnessOnly) {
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

        const Profile p = handProfile({{0, 1}, {1, 0}, {2, 2}}, {20, 40}, row.below, row.below);
        const RatingTable table = buildRatingTable(p, 0.01, constant);
        ASSERT_EQ(table.stages.size(), 1u);
        const Stage& s = table.stages.front();
        expectRelative(table.compositeK, k, "composite coefficient");
        expectRelative(s.discharge, gms(k, a0 + a1, l0 + l1, 0.01), "discharge");
        expectRelative(s.area, a0 + a1, "area");
        EXPECT_EQ(s.leftPoint, 0u);
        EXPECT_EQ(s.rightPoint, 2u);
    }
}

// Two pools at elevation 0 (stations 1 and 3) split by a hump of 1 at station 2: the walks start
// from the last of the equally low points, so the first stage wets the right pool only, a
// falling triangle 1 x 0.05 x 0.05 / 2 and a rising one of a third of it. The prepared profile
// densifies the survey (step 0.16) along the same straight lines, which holds the areas.
TEST(RatingTable, OfEquallyLowPointsTheWalksStartFromTheLast) {
    const Profile p =
        prepareProfile(handSurvey({{0, 3}, {1, 0}, {2, 1}, {3, 0}, {4, 3}}), 30, 30, d90);
    const RatingTable table = buildRatingTable(p, 0.01, constant);
    ASSERT_FALSE(table.stages.empty());
    const Stage& s = table.stages.front();
    EXPECT_EQ(s.wse, 0.05);
    // Both edges bound the right pool: between the hump and the right bank.
    const double left = p.points.at(s.leftPoint).station;
    const double right = p.points.at(s.rightPoint).station;
    EXPECT_GT(left, 2.0);
    EXPECT_LT(left, 3.0);
    EXPECT_GT(right, 3.0);
    EXPECT_LT(right, 4.0);
    expectRelative(s.area, 0.00125 + 0.00125 / 3, "area of the right pool");
}

// When a walk finds no point above the water it takes the end point of the section on that
// side: the lowest point is itself the end, or the end lies exactly at the stage.
TEST(RatingTable, AWalkWithoutAnEdgeTakesTheEndPoint) {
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
        const Profile p = handProfile(row.points, {30, 30}, 0, 0);
        const RatingTable table = buildRatingTable(p, 0.01, constant);
        ASSERT_EQ(table.stages.size(), 1u);
        const Stage& s = table.stages.front();
        EXPECT_EQ(s.leftPoint, row.left);
        EXPECT_EQ(s.rightPoint, row.right);
        expectRelative(s.area, row.area, "area");
        EXPECT_GT(s.discharge, 0.0);
    }
}

// Edges are taken by value, the last coinciding point winning; a copy of the left edge that
// stands past the lowest point (the removal of coincident points keeps both when a wall point
// lies between them) must not become the left edge: it would bound the water from the wrong
// side, with no point after it. Here the left edge (10 - 1e-11, 3.1) coincides with the last
// point (10, 3.1), and the lowest point (10, 0.5) lies between them.
TEST(RatingTable, ACopyOfTheLeftEdgePastTheLowestPointIsNotTaken) {
    const Profile p =
        handProfile({{0, 3}, {10 - 1e-11, 3.1}, {10, 0.5}, {10, 3.1}}, {30, 30, 30}, 0.5, 0.5);
    const RatingTable table = buildRatingTable(p, 0.01, constant);
    ASSERT_EQ(table.stages.size(), 1u);
    EXPECT_EQ(table.stages.front().leftPoint, 1u);
    EXPECT_EQ(table.stages.front().rightPoint, 3u);
}

// (0,2),(1,0),(3,2) at h = 0.05: the left segment holds a0 = 0.000625 over l0 = 0.025 sqrt(5),
// the right one a1 = 0.00125 over l1 = 0.025 sqrt(8). Inside the channel zone they flow as one
// zone; a segment that touches a limit station is a floodplain segment on its own. The prepared
// profile densifies the survey (step 0.2) along the same lines; at h = 0.05 only the segment on
// each side of the lowest point is wet, and it holds the same water as the surveyed one.
TEST(RatingTable, ChannelZoneNeedsBothStationsStrictlyInside) {
    const double a0 = 0.000625;
    const double a1 = 0.00125;
    const double l0 = 0.025 * std::sqrt(5.0);
    const double l1 = 0.025 * std::sqrt(8.0);
    const double oneZone = gms(30, a0 + a1, l0 + l1, 0.01);
    const double apart = gms(30, a0, l0, 0.01) + gms(30, a1, l1, 0.01);
    ASSERT_GT(std::fabs(oneZone - apart), 1e-3 * apart); // the two readings differ

    // A main channel at the right end holds no segment: every segment takes kLeft = 30.
    const std::vector<std::pair<double, double>> survey = {{0, 2}, {1, 0}, {3, 2}};
    const auto prepared = [&](double leftLimit, double rightLimit) {
        return prepareProfile(handSurvey(survey, {leftLimit, rightLimit, 3, 3}), 30, 30, d90);
    };
    // The stations of the points next to the lowest one, where the wet segments end.
    const Profile probe = prepared(-1, 4);
    const std::size_t low = probe.lowestPoint;
    ASSERT_EQ(probe.x.at(low), 1.0);
    ASSERT_GT(probe.z.at(low - 1), 0.05);
    ASSERT_GT(probe.z.at(low + 1), 0.05);
    const double before = probe.x[low - 1];
    const double after = probe.x[low + 1];

    struct Row {
        const char* name;
        double leftLimit, rightLimit, Q;
    };
    const Row rows[] = {
        {"both segments inside", -1, 4, oneZone},
        {"left segment begins at the left limit", before, 4, apart},
        {"right segment ends at the right limit", -1, after, apart},
        {"both touch a limit at the lowest point", 1, 3, apart},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Profile p = prepared(row.leftLimit, row.rightLimit);
        const RatingTable table = buildRatingTable(p, 0.01, constant);
        ASSERT_FALSE(table.stages.empty());
        const Stage& s = table.stages.front();
        EXPECT_EQ(s.leftPoint, low - 1);
        EXPECT_EQ(s.rightPoint, low + 1);
        expectRelative(s.discharge, row.Q, "discharge");
        expectRelative(s.area, a0 + a1, "area");
    }
}

// Trapezoid of bottom width b = 4 and side slopes m = 2 (horizontal per vertical), banks 2 m
// high, one coefficient 30: A = (b + m y) y and P = b + 2 y sqrt(1 + m^2) in closed form at every
// stage below the bank tops.
TEST(RatingTable, TrapezoidMatchesTheClosedForm) {
    const double b = 4;
    const double m = 2;
    const double S = 0.002;
    const Profile p = handProfile({{0, 2}, {4, 0}, {8, 0}, {12, 2}}, {30, 30, 30}, 0, 7);
    const RatingTable table = buildRatingTable(p, S, constant);
    int checked = 0;
    for (const Stage& s : table.stages) {
        const double y = s.wse;
        if (y >= 2) {
            continue;
        }
        SCOPED_TRACE("depth " + std::to_string(y));
        const double A = (b + m * y) * y;
        const double P = b + 2 * y * std::sqrt(1 + m * m);
        expectRelative(s.discharge, gms(30, A, P, S), "discharge");
        expectRelative(s.area, A, "area");
        expectRelative(s.velocity, gms(30, A, P, S) / A, "velocity");
        EXPECT_EQ(s.leftPoint, 0u);
        EXPECT_EQ(s.rightPoint, 3u);
        ++checked;
    }
    EXPECT_GE(checked, 39); // stages 0.05 .. 1.95
    // The last stage overtops both ends; walls and segments all carry 30.
    expectRelative(table.compositeK, 30, "composite of segments of 30");
}

// The hand-written profiles of these tests stand for prepared ones: written from the points and
// coefficients of a prepared trapezoid (channel zone around it all), a profile rates to the
// same table, bit for bit.
TEST(RatingTable, AHandWrittenProfileRatesAsThePreparedOne) {
    const Profile prepared =
        prepareProfile(handSurvey({{0, 2}, {4, 0}, {8, 0}, {12, 2}}, {-1, 13, 4, 8}), 20, 40, d90);
    std::vector<std::pair<double, double>> xz;
    for (const SectionPoint& point : prepared.points) {
        xz.emplace_back(point.station, point.elevation);
    }
    const Profile hand =
        handProfile(xz, prepared.segmentK, prepared.lowestElevation, prepared.topLevel);
    EXPECT_EQ(hand.dx, prepared.dx);
    EXPECT_EQ(hand.dz, prepared.dz);
    EXPECT_EQ(hand.length, prepared.length);
    EXPECT_EQ(hand.k15, prepared.k15);
    EXPECT_EQ(hand.inChannelZone, prepared.inChannelZone);
    EXPECT_EQ(hand.lowestPoint, prepared.lowestPoint);
    const RatingTable a = buildRatingTable(prepared, 0.002, constant);
    const RatingTable b = buildRatingTable(hand, 0.002, constant);
    EXPECT_EQ(a.compositeK, b.compositeK);
    ASSERT_EQ(a.stages.size(), b.stages.size());
    for (std::size_t i = 0; i < a.stages.size(); ++i) {
        SCOPED_TRACE("stage " + std::to_string(i));
        EXPECT_EQ(a.stages[i].wse, b.stages[i].wse);
        EXPECT_EQ(a.stages[i].discharge, b.stages[i].discharge);
        EXPECT_EQ(a.stages[i].area, b.stages[i].area);
        EXPECT_EQ(a.stages[i].leftPoint, b.stages[i].leftPoint);
        EXPECT_EQ(a.stages[i].rightPoint, b.stages[i].rightPoint);
    }
}

// A rectangle of bed width 10 between vertical banks 1 m high at stations 0 and 10, the main
// channel from bank to bank. W = 10 and n = 4 give a step of 0.5: the bed becomes 20 segments
// of 0.5 m, each wholly in the main channel (a >= 0, b > 0, a < 10, b <= 10). The banks are
// segments from a station to itself (a == b), which the main channel does not hold.
const std::vector<std::pair<double, double>> rectangle = {{0, 1}, {0, 0}, {10, 0}, {10, 1}};
const ZoneStations rectangleZones{-1, 11, 0, 10};

TEST(WettedMainChannel, RectangleWithVerticalBanks) {
    const Profile p = prepareProfile(handSurvey(rectangle, rectangleZones), 25, 25, d90);
    ASSERT_EQ(p.densifyStep, 0.5);
    ASSERT_EQ(p.points.size(), 23u); // the two bank tops, the bed ends and 19 points between
    EXPECT_EQ(p.mainSegments.size(), 20u);
    EXPECT_EQ(p.segmentInMainChannel.front(), 0); // the left bank
    EXPECT_EQ(p.segmentInMainChannel.back(), 0);  // the right bank
    struct Row {
        const char* name;
        double h, area, perimeter, radius;
    };
    // A = 10 h over the bed length 10, however high the water: R = A / 10 = h. With the wetted
    // banks (h each, up to their tops) the perimeter would be 10 + 2 h.
    const Row rows[] = {
        {"half the bank height", 0.5, 10 * 0.5, 10, 0.5},
        {"above the bank tops", 1.5, 10 * 1.5, 10, 1.5},
        {"below the bed: dry", -0.25, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const MainChannelWetting w = wettedMainChannel(p, row.h);
        EXPECT_NEAR(w.area, row.area, 1e-12);
        EXPECT_NEAR(w.perimeter, row.perimeter, 1e-12);
        EXPECT_NEAR(w.hydraulicRadius(), row.radius, 1e-12);
    }
}

// A law that follows the stage rates each stage with the coefficient of the wetted main
// channel's radius: on the rectangle, while the water stays between the banks (h < 1), the
// stage h under the variable-power law carries what the profile carries at that stage with the
// fixed coefficient vpeStrickler(R = h, d84). The radius of the whole wetted perimeter,
// 10 h / (10 + 2 h), would give another discharge.
TEST(RatingTable, VariablePowerTakesTheRadiusOfTheWettedMainChannel) {
    const double d84 = 0.1;
    const double slope = 0.01;
    const Profile p = prepareProfile(handSurvey(rectangle, rectangleZones), 25, 25, d90);
    const VariablePowerResistance vpe(d84);
    const RatingTable table = buildRatingTable(p, slope, vpe);
    int checked = 0;
    for (std::size_t i = 0; i < table.stages.size() && table.stages[i].wse < 1.0; ++i) {
        const Stage& s = table.stages[i];
        const double h = s.wse; // depth over the bed at elevation 0
        SCOPED_TRACE("stage " + std::to_string(h));
        const RatingTable fixed =
            buildRatingTable(withMainChannelK(p, vpeStrickler(h, d84)), slope, constant);
        ASSERT_LT(i, fixed.stages.size());
        EXPECT_EQ(fixed.stages[i].wse, h);
        expectRelative(s.discharge, fixed.stages[i].discharge, "discharge");
        expectRelative(s.velocity, fixed.stages[i].velocity, "velocity");

        const double wholeRadius = 10 * h / (10 + 2 * h);
        const RatingTable whole =
            buildRatingTable(withMainChannelK(p, vpeStrickler(wholeRadius, d84)), slope, constant);
        EXPECT_GT(std::fabs(whole.stages.at(i).discharge - s.discharge), 1e-9 * s.discharge);
        ++checked;
    }
    EXPECT_GE(checked, 19); // stages 0.05 .. 0.95
}

// The section at any water level, between the stages of the table: on the trapezoid of bed
// width 4 and side slopes 1:2 (bed at 0 from station 4 to 8), at y = 0.73 the area is
// (4 + 2 y) y, the water meets the banks at stations 4 - 2 y and 8 + 2 y, and the main channel
// (the bed, 4 to 8) is wetted over its 4 m with y of water: A = 4 y, P = 4. Above the survey the
// ends of the section are the edges.
TEST(StateAtStage, TrapezoidBetweenTheStages) {
    const Profile p =
        prepareProfile(handSurvey({{0, 2}, {4, 0}, {8, 0}, {12, 2}}, {-1, 13, 4, 8}), 30, 30, d90);
    const double y = 0.73;
    const StageGeometry g = stateAtStage(p, y);
    EXPECT_NEAR(g.area, (4 + 2 * y) * y, 1e-12);
    EXPECT_NEAR(g.leftEdge, 4 - 2 * y, 1e-12);
    EXPECT_NEAR(g.rightEdge, 8 + 2 * y, 1e-12);
    EXPECT_GT(p.points[g.leftPoint].elevation, y);
    EXPECT_GT(p.points[g.rightPoint].elevation, y);
    EXPECT_NEAR(g.mainChannel.area, 4 * y, 1e-12);
    EXPECT_NEAR(g.mainChannel.perimeter, 4, 1e-12);
    EXPECT_NEAR(g.mainChannel.hydraulicRadius(), y, 1e-12);

    const StageGeometry above = stateAtStage(p, 2.5);
    EXPECT_EQ(above.leftPoint, 0u);
    EXPECT_EQ(above.rightPoint, p.points.size() - 1);
    EXPECT_EQ(above.leftEdge, 0.0);
    EXPECT_EQ(above.rightEdge, 12.0);
    EXPECT_NEAR(above.area, (4 + 2 * 2.0) * 2.0 + 12 * 0.5, 1e-9);
}

// At the levels of the table's stages, the state at a stage gives the table's area and edge
// points: the same geometry, not a second one.
TEST(StateAtStage, AgreesWithTheTableAtItsStages) {
    const Profile p = prepareProfile(
        handSurvey({{0, 3}, {3, 1.2}, {5, 1.4}, {9, 0}, {12, 0.3}, {16, 2.6}}, {2, 14, 4, 12}), 20,
        25, d90);
    const RatingTable table = buildRatingTable(p, 0.003, constant);
    ASSERT_GT(table.stages.size(), 10u);
    for (const Stage& s : table.stages) {
        const StageGeometry g = stateAtStage(p, s.wse);
        EXPECT_EQ(g.leftPoint, s.leftPoint);
        EXPECT_EQ(g.rightPoint, s.rightPoint);
        EXPECT_NEAR(g.area, s.area, 1e-12 * (1 + s.area));
    }
}

// The discharge at any water level is the table's arithmetic: at the table's own levels it is
// the table's discharge to the bit, under a constant and under a variable-power law; between
// them on the trapezoid it follows Q = k A R^(2/3) J^(1/2) with A = (4 + 2 y) y and
// P = 4 + 2 y 5^(1/2).
TEST(StageRating, IsTheTablesArithmeticAtAnyLevel) {
    const Profile p = prepareProfile(
        handSurvey({{0, 2}, {4, 0}, {8, 0}, {12, 2}}, {-1, 13, -1, 13}), 30, 30, d90);
    const double S = 0.002;
    const VariablePowerResistance vpe(0.1);
    for (const ResistanceLaw* law :
         {static_cast<const ResistanceLaw*>(&constant), static_cast<const ResistanceLaw*>(&vpe)}) {
        SCOPED_TRACE(law->name());
        const RatingTable table = buildRatingTable(p, S, *law);
        const StageRating rating(p, table, S, *law);
        for (const Stage& stage : table.stages) {
            EXPECT_EQ(rating.discharge(stage.wse), stage.discharge) << stage.wse;
        }
    }
    const RatingTable table = buildRatingTable(p, S, constant);
    const StageRating rating(p, table, S, constant);
    const double k = 21.1 / std::pow(d90, 1.0 / 6.0);
    for (const double y : {0.013, 0.5271, 1.333}) {
        const double A = (4 + 2 * y) * y;
        const double P = 4 + 2 * y * std::sqrt(5.0);
        EXPECT_NEAR(rating.discharge(y), gms(k, A, P, S), 1e-12 * gms(k, A, P, S)) << y;
    }
}

} // namespace
} // namespace tallorn
