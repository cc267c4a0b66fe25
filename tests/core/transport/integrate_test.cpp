#include "core/geometry/profile.hpp"
#include "core/geometry/rated_section.hpp"
#include "core/geometry/rating_table.hpp"
#include "core/geometry/release_lookup.hpp"
#include "core/geometry/section_state.hpp"
#include "core/geometry/survey.hpp"
#include "core/hydraulics/resistance_law.hpp"
#include "core/release_policy.hpp"
#include "core/transport/formula.hpp"
#include "core/transport/integrate.hpp"

#include "tests/support/hand_section.hpp"
#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tallorn {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAreArray;
using ::testing::Matcher;

// What the recording formula was handed: the run's values when its rate was made, and the flow
// over each strip it was asked about.
struct RateRequest {
    Bed bed;
    double slope, critical;
};
std::vector<RateRequest>& rateRequests() {
    static std::vector<RateRequest> requests;
    return requests;
}
std::vector<StripFlow>& stripCalls() {
    static std::vector<StripFlow> calls;
    return calls;
}

// A formula of the test that records what it is handed and answers 1 for the bare bed and 2 for
// the armour layer, so the totals are the summed strip lengths (once and twice).
StripRate recordingRate(const Bed& bed, double slope, double critical) {
    rateRequests().push_back({bed, slope, critical});
    return [](const StripFlow& strip) {
        stripCalls().push_back(strip);
        return StripRates{1, 2};
    };
}

const FormulaInfo recordingFormula = {
    "recording", "Recording", "a test of the integration", 0.03,           {}, false,
    false,       "#000000",   &tabulatedCritical,          &recordingRate,
};

std::vector<Matcher<double>> near(const std::vector<double>& values, double tolerance) {
    std::vector<Matcher<double>> matchers;
    for (double v : values) {
        matchers.push_back(DoubleNear(v, tolerance));
    }
    return matchers;
}

// The water at level wse over the strips of the whole profile.
SectionState wholeProfileAt(const Profile& profile, double wse) {
    SectionState state;
    state.discharge = 10.0;
    state.wse = wse;
    state.firstPoint = 0;
    state.lastPoint = profile.points.size() - 1;
    return state;
}

class IntegrateStrips : public ::testing::Test {
protected:
    void SetUp() override {
        rateRequests().clear();
        stripCalls().clear();
        run.formula = &recordingFormula;
        run.bed = {0.03, 0.06, 0.015, 0.61, 0.03, nullptr};
        run.slope = 0.01;
        run.critical = 0.03;
    }

    Capacity integrate(const Profile& profile, const SectionState& state,
                       const ReleasePolicy& policy = release3Policy) {
        return integrateStrips(profile, state, run, policy);
    }

    static std::vector<double> depths() {
        std::vector<double> out;
        for (const StripFlow& strip : stripCalls()) {
            out.push_back(strip.depth);
        }
        return out;
    }

    FormulaRun run;
};

// Strip geometry: which strips count, the depth each is given and its counted length. Expected
// depths and lengths are worked by hand from the strip ends (comments); the tolerance 1e-12 covers
// the rounding of a few operations on numbers of order 1.
TEST_F(IntegrateStrips, StripGeometry) {
    struct Row {
        const char* name;
        std::vector<std::pair<double, double>> points;
        double xL, xR, wse;
        std::vector<double> depths;
        double length; // summed counted length, m
    };
    const double big = 100;
    const Row rows[] = {
        // hA = -0.1, hB = 0.5, mean 0.2: wet part of the bed, 0.5/0.6 of it.
        {"worked strip, left end dry",
         {{0, 0.6}, {1, 0.0}},
         -big,
         big,
         0.5,
         {0.25},
         0.5 / 0.6 * std::sqrt(1.36)},
        {"worked strip mirrored, right end dry",
         {{0, 0.0}, {1, 0.6}},
         -big,
         big,
         0.5,
         {0.25},
         0.5 / 0.6 * std::sqrt(1.36)},
        // Cut at x = 1, z = 0.75: depths 0.45 and 1.2, length sqrt(3^2 + 0.75^2).
        {"worked cut at the left boundary",
         {{0, 1.0}, {4, 0.0}},
         1,
         big,
         1.2,
         {0.825},
         std::sqrt(9 + 0.5625)},
        {"cut at the right boundary",
         {{0, 0.0}, {4, 1.0}},
         -big,
         3,
         1.2,
         {0.825},
         std::sqrt(9 + 0.5625)},
        // Cut at x = 2 (z = 0.8) only, not at 5: depths 1.2 and 2, length sqrt(8^2 + 0.8^2).
        {"over both boundaries, cut at the left only",
         {{0, 1.0}, {10, 0.0}},
         2,
         5,
         2,
         {1.6},
         std::sqrt(64 + 0.64)},
        // Strips [0,1], [1,2] lie left of xL = 2, [3,4], [4,5] right of xR = 3, all deep; [1,2]
        // and [3,4] touch a boundary with one end. Only [2,3], which starts exactly at xL and
        // ends exactly at xR, counts, whole: z 0.3 to 0.2.
        {"outside strips, touching strips, inside strip on both boundaries",
         {{0, 0.5}, {1, 0.4}, {2, 0.3}, {3, 0.2}, {4, 0.1}, {5, 0.0}},
         2,
         3,
         1,
         {0.75},
         std::sqrt(1 + 0.01)},
        // V channel: the worked strip and its mirror image side by side.
        {"both water edges alike",
         {{0, 0.6}, {1, 0.0}, {2, 0.6}},
         -big,
         big,
         0.5,
         {0.25, 0.25},
         2 * (0.5 / 0.6 * std::sqrt(1.36))},
        // hA = 0.14, hB = -0.06, mean 0.04.
        {"mean depth below minDepth skipped though one end is deeper",
         {{0, 0.0}, {1, 0.2}},
         -big,
         big,
         0.14,
         {},
         0},
        // hA = 0.1, hB = 0, mean exactly 0.05; wedge length 0.1/0.1 of the bed.
        {"mean depth equal to minDepth passes",
         {{0, 0.0}, {1, 0.1}},
         -big,
         big,
         0.1,
         {0.05},
         std::sqrt(1 + 0.01)},
        {"flat strip shallower than minDepth skipped",
         {{0, 0.0}, {2, 0.0}},
         -big,
         big,
         0.04,
         {},
         0},
        {"flat strip exactly minDepth deep gets depth 0",
         {{0, 0.0}, {2, 0.0}},
         -big,
         big,
         0.05,
         {0.0},
         2},
        {"flat deep strip used whole", {{0, 0.0}, {2, 0.0}}, -big, big, 0.3, {0.3}, 2},
        // hA = 0.1, hB = 0.04 (under water, within minDepth): a wedge of depth 0.05 whose
        // length 0.1/0.06 of the bed is capped at the bed length sqrt(1 + 0.06^2).
        {"capped wedge, shallow end at the right",
         {{0, 0.0}, {1, 0.06}},
         -big,
         big,
         0.1,
         {0.05},
         std::sqrt(1 + 0.0036)},
        {"capped wedge, shallow end at the left",
         {{0, 0.06}, {1, 0.0}},
         -big,
         big,
         0.1,
         {0.05},
         std::sqrt(1 + 0.0036)},
    };
    // The rows "equal to minDepth" sit on the depth test's boundary exactly in floating point.
    ASSERT_EQ(0.1 - (0.0 + 0.1) * 0.5, run.minDepth);
    ASSERT_EQ(0.05 - (0.0 + 0.0) * 0.5, run.minDepth);
    // Each row walked by the integration itself, and walked once into WettedStrips that the
    // integration then sums, as a study does for several formulas of one least depth.
    for (const bool walkedOnce : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (walkedOnce ? ", strips walked once" : ""));
            stripCalls().clear();
            const Profile profile = stripProfile(row.points, row.xL, row.xR);
            const SectionState state = wholeProfileAt(profile, row.wse);
            const Capacity total =
                walkedOnce ? integrateStrips(wettedStrips(profile, state, run.minDepth), state, run,
                                             run.formula->rate(run.bed, run.slope, run.critical),
                                             release3Policy)
                           : integrate(profile, state);
            EXPECT_THAT(depths(), ElementsAreArray(near(row.depths, 1e-12)));
            EXPECT_NEAR(total.bare, row.length, 1e-12);
            EXPECT_NEAR(total.armour, 2 * row.length, 2e-12);
        }
    }
}

// A strip ending exactly at the right boundary is used as surveyed. Had it been cut there, the
// interpolated end 0.03 + 3/3 (0.42 - 0.03) would round to 0.42000000000000004 and the depth to
// 0.7749999999999999 instead of 1 - (0.03 + 0.42) / 2 = 0.775. (At the left boundary a cut at x1
// reproduces z1 exactly, so there the two readings cannot be told apart.)
TEST_F(IntegrateStrips, StripEndingAtTheRightBoundaryIsNotCut) {
    const double z1 = 0.03, z2 = 0.42;
    ASSERT_NE(z1 + (3.0 - 0.0) / (3.0 - 0.0) * (z2 - z1), z2);
    const Profile profile = stripProfile({{0, z1}, {3, z2}}, -100, 3);
    integrate(profile, wholeProfileAt(profile, 1.0));
    EXPECT_THAT(depths(), ElementsAreArray({0.775}));
}

TEST_F(IntegrateStrips, FirstEqualsLastGivesZeroTotals) {
    const Profile profile = stripProfile({{0, 0.0}, {1, 0.0}, {2, 0.0}}, -100, 100);
    SectionState state = wholeProfileAt(profile, 1.0);
    state.firstPoint = 1;
    state.lastPoint = 1;
    const Capacity total = integrate(profile, state);
    EXPECT_TRUE(stripCalls().empty());
    EXPECT_EQ(total.bare, 0.0);
    EXPECT_EQ(total.armour, 0.0);
}

// Totals describe the one state asked about: a second call gives the same, not the sum.
TEST_F(IntegrateStrips, TotalsStartFromZeroAtEveryCall) {
    const Profile profile = stripProfile({{0, 0.0}, {2, 0.0}}, -100, 100);
    const SectionState state = wholeProfileAt(profile, 1.0);
    integrate(profile, state);
    const Capacity second = integrate(profile, state);
    EXPECT_EQ(second.bare, 2.0);
    EXPECT_EQ(second.armour, 4.0);
}

// The strips run from the state's first point to its last. The release look-up takes the first
// from the left point of the first stage at or above Q (lower bound) and the last from the right
// point of the first stage strictly above Q (upper bound), or of the last stage when none is.
// Bed z = -i at station i under wse = 2: strip i has depth 2.5 + i exactly, which names it.
TEST_F(IntegrateStrips, PointRangeFromTheStagesOfTheLookUp) {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 8; ++i) {
        points.emplace_back(i, -i);
    }
    const Profile profile = stripProfile(points, -100, 100);
    // Stages of discharge 5, 10 and 15 m3/s, all at water level 2 (so every look-up, matched or
    // interpolated, gives 2), with their edge points.
    RatingTable table;
    table.stages = {
        {2.0, 5.0, 1.0, 1.0, 0, 4}, {2.0, 10.0, 1.0, 1.0, 1, 5}, {2.0, 15.0, 1.0, 1.0, 2, 6}};
    const ReleaseLookup lookup(table);
    struct Row {
        double Q;
        std::size_t first, last; // strips first .. last - 1
    };
    const Row rows[] = {
        {5, 0, 5},  // left stage 5, right stage 10
        {7, 1, 5},  // left stage 10, right stage 10
        {10, 1, 6}, // left stage 10, right stage 15
        {15, 2, 6}, // left stage 15, no stage above: the last, 15
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("Q = " + std::to_string(row.Q));
        stripCalls().clear();
        const SectionState state = lookup.at(profile, row.Q, release3Policy);
        EXPECT_EQ(state.wse, 2.0);
        EXPECT_EQ(state.firstPoint, row.first);
        EXPECT_EQ(state.lastPoint, row.last);
        const Capacity total = integrate(profile, state);
        std::vector<double> expected;
        for (std::size_t i = row.first; i < row.last; ++i) {
            expected.push_back(2.5 + static_cast<double>(i));
        }
        EXPECT_EQ(depths(), expected);
        EXPECT_NEAR(total.bare, static_cast<double>(row.last - row.first) * std::sqrt(2.0), 1e-12);
    }
}

// Rates that lack the velocity (the Smart and Jaeggi formula's, by its registry row) scale the
// totals by the mean velocity; other rates are used as they are.
TEST_F(IntegrateStrips, MeanVelocityFactorOnlyForRatesThatLackIt) {
    const double length = std::sqrt(9 + 0.5625); // the worked cut
    for (const bool lacksVelocity : {false, true}) {
        SCOPED_TRACE(lacksVelocity ? "rates lack the velocity" : "rates carry the velocity");
        FormulaInfo row = recordingFormula;
        row.ratesLackVelocity = lacksVelocity;
        run.formula = &row;
        const Profile profile = stripProfile({{0, 1.0}, {4, 0.0}}, 1, 100);
        SectionState state = wholeProfileAt(profile, 1.2);
        state.velocity = 1.5;
        const double factor = lacksVelocity ? 1.5 : 1.0;
        const Capacity total = integrate(profile, state);
        EXPECT_NEAR(total.bare, length * factor, 1e-12);
        EXPECT_NEAR(total.armour, 2 * length * factor, 2e-12);
    }
}

// Distinct values for each argument show that the rate is made from the run's bed, slope and
// critical value, and that each strip gets its depth with the section's discharge, top width and
// flow area.
TEST_F(IntegrateStrips, RateReceivesTheRunAndTheSectionState) {
    const Profile profile = stripProfile({{0, 0.0}, {2, 0.0}}, -100, 100);
    SectionState state = wholeProfileAt(profile, 0.7);
    state.discharge = 7.5;
    state.topWidth = 17.5;
    state.area = 42.25;
    run.bed = {0.031, 0.062, 0.016, 0.6, 0.027, nullptr};
    run.slope = 0.013;
    run.critical = 0.0456;
    integrate(profile, state);
    ASSERT_EQ(rateRequests().size(), 1u);
    const RateRequest& made = rateRequests().front();
    EXPECT_EQ(made.bed.dm, 0.031);
    EXPECT_EQ(made.bed.d90, 0.062);
    EXPECT_EQ(made.bed.d30, 0.016);
    EXPECT_EQ(made.bed.reposeAngle, 0.6);
    EXPECT_EQ(made.bed.dStarGrain, 0.027);
    EXPECT_EQ(made.slope, 0.013);
    EXPECT_EQ(made.critical, 0.0456);
    ASSERT_EQ(stripCalls().size(), 1u);
    const StripFlow& strip = stripCalls().front();
    EXPECT_NEAR(strip.depth, 0.7, 1e-15);
    EXPECT_EQ(strip.discharge, 7.5);
    EXPECT_EQ(strip.topWidth, 17.5);
    EXPECT_EQ(strip.area, 42.25);
}

// A formula that needs the section's discharge state computes nothing in a release that hides
// it: its rate is not even made, and both totals are zero. Where the release shows it, it runs.
TEST_F(IntegrateStrips, SectionFormulaComputesNothingWhereTheSectionIsHidden) {
    FormulaInfo row = recordingFormula;
    row.needsSection = true;
    run.formula = &row;
    const Profile profile = stripProfile({{0, 0.0}, {2, 0.0}}, -100, 100);
    const SectionState state = wholeProfileAt(profile, 0.7);
    const Capacity hidden = integrateStrips(profile, state, run, release2Policy);
    EXPECT_TRUE(rateRequests().empty());
    EXPECT_TRUE(stripCalls().empty());
    EXPECT_EQ(hidden.bare, 0.0);
    EXPECT_EQ(hidden.armour, 0.0);
    const Capacity shown = integrateStrips(profile, state, run, release3Policy);
    EXPECT_EQ(shown.bare, 2.0);
    EXPECT_EQ(shown.armour, 4.0);
}

// A formula of the test, defined by one registry row and one rate function: a rate linear in
// the excess of the bed shear head h J over its critical value theta_cr (s - 1) dm, 1000 kg/(s m)
// per metre of excess head for the bare bed and half that for the armour layer.
StripRate linearExcessRate(const Bed& bed, double slope, double critical) {
    const double criticalHead = critical * 1.65 * bed.dm;
    return [=](const StripFlow& strip) {
        StripRates r;
        const double excess = strip.depth * slope - criticalHead;
        if (excess > 0) {
            r.bare = 1000 * excess;
            r.armour = 500 * excess;
        }
        return r;
    };
}

const FormulaInfo linearExcessFormula = {
    "linear",  "Linear excess",    "a test of the integration", 0.03, {}, false, false,
    "#000000", &tabulatedCritical, &linearExcessRate,
};

// The test formula run through a whole section: survey, prepared profile, rating table, the
// release look-up of a discharge and the integration over the main channel.
//
// A rectangle 10 m wide with walls 1 m high, the channel zone between the walls and the main
// channel from 2 to 8 m, every segment at one Strickler coefficient k. The walls lie on the
// zone limits and carry no area: every wetted bed segment has hydraulic radius h, and
// Q = k B h^(5/3) J^(1/2), V = Q / (B h) = k h^(2/3) J^(1/2). At h = 0.4 m (J = 1 %,
// dm = 30 mm, theta_cr = 0.03) the excess head is 0.4 * 0.01 - 0.03 * 1.65 * 0.03 = 0.002515 m;
// the walls stay out of the integration, their mean depth h - 0.5 lying below minDepth. The
// 6 m main channel carries 6 * 2.515 = 15.09 kg/s on the bare bed and 7.545 kg/s armoured, and
// rates that lack the velocity give V times that.
TEST(NewFormula, OneRowAndOneRateFunctionRunThroughTheSection) {
    const double J = 0.01, h = 0.4, B = 10;
    const Bed bed = {0.03, 0.064, 0.015, 0.61, 0.03, nullptr};
    const double k = 21.1 / std::pow(0.064, 1.0 / 6); // the main channel's, from d90
    Survey survey;
    const std::pair<double, double> corners[] = {{0, 1}, {0, 0}, {B, 0}, {B, 1}};
    survey = handSurvey({std::begin(corners), std::end(corners)});
    survey.zones = {0, B, 2, 8};
    const RatedSection section =
        rateSection(prepareProfile(survey, k, k, bed.d90), J, ConstantResistance());
    const double Q = k * B * std::pow(h, 5.0 / 3) * std::sqrt(J);
    const double V = k * std::cbrt(h * h) * std::sqrt(J);
    const SectionState state = section.at(Q, release3Policy);
    ASSERT_NEAR(state.wse, h, 1e-9);
    ASSERT_NEAR(state.velocity, V, 1e-9);

    struct Row {
        bool lacksVelocity;
        double bare, armour; // kg/s
    };
    const Row rows[] = {{false, 15.09, 7.545}, {true, 15.09 * V, 7.545 * V}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lacksVelocity ? "rates lack the velocity" : "rates carry the velocity");
        FormulaInfo formula = linearExcessFormula;
        formula.ratesLackVelocity = row.lacksVelocity;
        const FormulaRun run{&formula, bed, J, formula.critical(formula, bed, J), 0.05};
        ASSERT_EQ(run.critical, 0.03);
        const Capacity total = integrateStrips(section.profile, state, run, release3Policy);
        EXPECT_NEAR(total.bare, row.bare, 1e-9);
        EXPECT_NEAR(total.armour, row.armour, 1e-9);
    }
}

} // namespace
} // namespace tallorn
