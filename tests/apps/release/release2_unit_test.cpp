// Release 2, chosen by its policy: the formulas take the bed, the slope and the strip depth only,
// Rickenmann computes nothing, and the top width is never recorded. Everything else is release
// 3's to the bit.
#include "analysis/release_run/release_run.hpp"
#include "core/flow_data.hpp"
#include "core/geometry/profile.hpp"
#include "core/geometry/rating_table.hpp"
#include "core/geometry/release_lookup.hpp"
#include "core/geometry/section_state.hpp"
#include "core/geometry/survey.hpp"
#include "core/release_policy.hpp"
#include "core/transport/formula.hpp"
#include "core/transport/integrate.hpp"
#include "core/transport/registry.hpp"
#include "io/legacy/run_inputs.hpp"

#include "tests/support/hand_section.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tallorn {
namespace {

// The reference grain and slope: J = 1 %, dm = 30 mm, d90 = 60 mm, d30 = 15 mm, dStarGrain
// 0.03, angle of repose 35 degrees.
constexpr double slope = 0.01;
Bed grains() {
    return {0.03, 0.06, 0.015, 35 * 3.1415926535897 / 180, 0.03, nullptr};
}

FormulaRun runOf(const FormulaInfo& formula) {
    const Bed bed = grains();
    return {&formula, bed, slope, formula.critical(formula, bed, slope), 0.05};
}

// The water at level wse over every strip of the profile, with the section's state as release
// 3 would record it.
SectionState stateAt(const Profile& profile, double wse) {
    SectionState state;
    state.discharge = 5.0;
    state.wse = wse;
    state.area = 12.0;
    state.velocity = 0.4;
    state.topWidth = 9.0;
    state.firstPoint = 0;
    state.lastPoint = profile.points.size() - 1;
    return state;
}

// The strips that a formula of the test is handed.
std::vector<StripFlow>& stripCalls() {
    static std::vector<StripFlow> calls;
    return calls;
}
StripRate recordingRate(const Bed& /*bed*/, double /*slope*/, double /*critical*/) {
    return [](const StripFlow& strip) {
        stripCalls().push_back(strip);
        return StripRates{1, 2};
    };
}

// The Rickenmann row computes nothing in release 2: its rate is never asked about a strip and
// both totals are zero, whatever the section. (Its row with a recording rate function shows
// that no strip is handed to it; release 3 hands it every strip.)
TEST(Release2, RickenmannComputesNothing) {
    FormulaInfo row = rickenmannFormula;
    row.rate = &recordingRate;
    const FormulaRun run{&row, grains(), slope, row.critical(row, grains(), slope), 0.05};
    const Profile profile = stripProfile({{0, 0.0}, {2, 0.0}, {4, 0.0}}, -100, 100);
    stripCalls().clear();
    const Capacity release2 = integrateStrips(profile, stateAt(profile, 1.0), run, release2Policy);
    EXPECT_TRUE(stripCalls().empty());
    EXPECT_EQ(release2.bare, 0.0);
    EXPECT_EQ(release2.armour, 0.0);
    const Capacity release3 = integrateStrips(profile, stateAt(profile, 1.0), run, release3Policy);
    EXPECT_EQ(stripCalls().size(), 2u);
    EXPECT_EQ(release3.bare, 4.0);
}

// The other formulas take the bed, the slope and the depth only: each strip sees no discharge,
// top width or area. Reference: Meyer-Peter and Mueller in Shields form,
// 8 (theta - 0.047)^1.5 * 2650 * sqrt(1.65 g dm^3) with theta = 0.85 h J / (1.65 dm), over a
// flat bed 4 m wide at depth 1 m; the same algebra in another order, so equal to about 1e-12.
TEST(Release2, MeyerPeterMuellerTakesTheDepthOnly) {
    const Profile profile = stripProfile({{0, 0.0}, {2, 0.0}, {4, 0.0}}, -100, 100);
    const SectionState state = stateAt(profile, 1.0);
    FormulaInfo row = mpmFormula;
    row.rate = &recordingRate;
    stripCalls().clear();
    integrateStrips(profile, state, runOf(row), release2Policy);
    ASSERT_EQ(stripCalls().size(), 2u);
    for (const StripFlow& strip : stripCalls()) {
        EXPECT_EQ(strip.depth, 1.0);
        EXPECT_EQ(strip.discharge, 0.0);
        EXPECT_EQ(strip.topWidth, 0.0);
        EXPECT_EQ(strip.area, 0.0);
    }

    const Capacity total = integrateStrips(profile, state, runOf(mpmFormula), release2Policy);
    const double theta = 0.85 * 1.0 * 0.01 / (1.65 * 0.03);
    const double unitRate =
        8 * std::pow(theta - 0.047, 1.5) * 2650 * std::sqrt(1.65 * 9.81 * std::pow(0.03, 3));
    EXPECT_NEAR(total.bare, 4 * unitRate, 1e-12 * 4 * unitRate);
}

// A three-point V at water level 0.5: the left edge is the recorded point (its stage matches),
// the right edge the crossing of the bank from (1, 0) to (2, 1) at station 1.5, as the right
// look-up takes the stage above the discharge. Release 3 records a top width of 1.5; release 2
// none, and the rest of the state alike to the bit.
TEST(Release2, LookUpLeavesTheTopWidthAtZero) {
    const Profile profile = stripProfile({{0.0, 1.0}, {1.0, 0.0}, {2.0, 1.0}}, 0, 2);
    RatingTable table;
    table.stages = {{0.5, 1.0, 0.25, 4.0, 0, 2}, {0.8, 2.0, 0.64, 3.125, 0, 2}};
    const ReleaseLookup lookup(table);
    const SectionState s = lookup.at(profile, 1.0, release2Policy);
    EXPECT_EQ(s.wse, 0.5);
    EXPECT_EQ(s.area, 0.25);
    EXPECT_EQ(s.leftEdge, 0.0);
    EXPECT_EQ(s.rightEdge, 1.5);
    EXPECT_EQ(s.topWidth, 0.0);
    EXPECT_EQ(s.velocity, 4.0);
    const SectionState r3 = lookup.at(profile, 1.0, release3Policy);
    EXPECT_EQ(r3.topWidth, 1.5);
    EXPECT_EQ(r3.wse, s.wse);
    EXPECT_EQ(r3.leftEdge, s.leftEdge);
    EXPECT_EQ(r3.rightEdge, s.rightEdge);
    EXPECT_EQ(r3.velocity, s.velocity);
}

// A trapezoid 10 m wide at the top, its flat bed from 1 to 9 m, at water level 1.5: the
// Rickenmann run of release 2 carries no transport, while the same section carries transport
// with MPM, so the zero is the formula's.
TEST(Release2, ARickenmannRunCarriesZeroTransport) {
    const Profile profile = stripProfile({{0.0, 2.0}, {1.0, 0.0}, {9.0, 0.0}, {10.0, 2.0}}, 0, 10);
    const SectionState state = stateAt(profile, 1.5);
    const Capacity rickenmann =
        integrateStrips(profile, state, runOf(rickenmannFormula), release2Policy);
    EXPECT_EQ(rickenmann.bare, 0.0);
    EXPECT_EQ(rickenmann.armour, 0.0);
    const Capacity mpm = integrateStrips(profile, state, runOf(mpmFormula), release2Policy);
    EXPECT_GT(mpm.bare, 0.0);
    // Release 3 computes Rickenmann on the same section.
    EXPECT_GT(integrateStrips(profile, state, runOf(rickenmannFormula), release3Policy).bare, 0.0);
}

// The inputs of a run over a surveyed section with floodplains: a channel zone from 5 to 25 m,
// the main channel from 10 to 20 m, at the reference grain and slope.
RunInputs surveyedInputs(const char* formulaKey) {
    RunInputs inputs;
    FlowData& f = inputs.flowData;
    f.designQ = 40;
    f.slope = slope;
    const Bed bed = grains();
    f.dm = bed.dm;
    f.d90 = bed.d90;
    f.d30 = bed.d30;
    f.reposeAngle = bed.reposeAngle;
    f.dStarGrain = bed.dStarGrain;
    f.formulaKey = formulaKey;
    f.kLeft = 20;
    f.kRight = 25;
    const std::pair<double, double> points[] = {{0, 3.0},  {5, 2.0},  {10, 0.5}, {12, 0.0},
                                                {18, 0.2}, {20, 0.6}, {25, 2.1}, {30, 3.2}};
    inputs.survey = handSurvey({std::begin(points), std::end(points)});
    inputs.survey.zones = {5, 25, 10, 20};
    return inputs;
}

// A whole run at the ten discharges of the release: release 2 gives MPM, VAW and S&J totals
// identical to release 3's bit for bit, the same water surface, edges, area and velocity, no
// top width, and zero Rickenmann totals where release 3's are positive.
TEST(Release2, WholeRunMatchesRelease3ButForRickenmannAndTheTopWidth) {
    for (const ReleaseKeyword& keyword : releaseKeywords) {
        const FormulaInfo* formula = findFormula(keyword.keyword);
        ASSERT_NE(formula, nullptr) << keyword.keyword;
        SCOPED_TRACE(formula->name);
        const ReleaseSection section = prepareAndRate(surveyedInputs(keyword.keyword));
        ASSERT_EQ(section.formula.formula, formula);
        const bool rickenmann = formula == &rickenmannFormula;
        bool release3Transports = false;
        for (const double Q : releaseDischarges(40)) {
            SCOPED_TRACE("Q = " + std::to_string(Q));
            const DischargeOutcome r2 = computeDischarge(section, Q, release2Policy);
            const DischargeOutcome r3 = computeDischarge(section, Q, release3Policy);
            EXPECT_EQ(r2.state.discharge, r3.state.discharge);
            EXPECT_EQ(r2.state.wse, r3.state.wse);
            EXPECT_EQ(r2.state.area, r3.state.area);
            EXPECT_EQ(r2.state.velocity, r3.state.velocity);
            EXPECT_EQ(r2.state.leftEdge, r3.state.leftEdge);
            EXPECT_EQ(r2.state.rightEdge, r3.state.rightEdge);
            EXPECT_EQ(r2.state.firstPoint, r3.state.firstPoint);
            EXPECT_EQ(r2.state.lastPoint, r3.state.lastPoint);
            EXPECT_EQ(r2.state.topWidth, 0.0);
            EXPECT_GT(r3.state.topWidth, 0.0);
            if (rickenmann) {
                EXPECT_EQ(r2.capacity.bare, 0.0);
                EXPECT_EQ(r2.capacity.armour, 0.0);
            } else {
                EXPECT_EQ(r2.capacity.bare, r3.capacity.bare);
                EXPECT_EQ(r2.capacity.armour, r3.capacity.armour);
            }
            release3Transports = release3Transports || r3.capacity.bare > 0;
        }
        // Transport at the higher discharges, so the comparisons above are not of zeros only.
        EXPECT_TRUE(release3Transports);
    }
}

} // namespace
} // namespace tallorn
