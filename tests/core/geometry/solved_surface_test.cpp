#include "core/geometry/solved_surface.hpp"

#include "core/geometry/rated_section.hpp"
#include "tests/support/hand_section.hpp"
#include "util/error.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace tallorn {
namespace {

const ConstantResistance constant;

// The depth at which f(h) = Q, by bisection on a bracket where f rises: the closed form solved
// independently of the program.
double depthOf(const std::function<double(double)>& f, double Q, double lo, double hi) {
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) < Q ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// A section prepared with every coefficient k (main channel k through withMainChannelK) and
// rated at slope S.
RatedSection rated(const Survey& survey, double kMain, double kFloodplain, double S) {
    return rateSection(
        withMainChannelK(prepareProfile(survey, kFloodplain, kFloodplain, 0.064), kMain), S,
        constant);
}

// A flume 2 m wide with vertical walls 1 m high, k = 30 on bed and walls, S = 0.5 %: uniform
// flow Q = k A R^(2/3) S^(1/2) with A = 2 h, P = 2 + 2 h. The solved surface holds the closed
// form to 1e-6 m at discharges between and near the table's stages, where the release look-up
// snaps to a stage within 0.01 m3/s.
TEST(SurfaceSolver, FlumeFollowsManningStrickler) {
    const RatedSection flume =
        rated(handSurvey({{0, 1}, {0, 0}, {2, 0}, {2, 1}}, {-1, 3, 0, 2}), 30, 30, 0.005);
    const SurfaceSolver solver(flume.profile, flume.table, 0.005, constant);
    const auto closedForm = [](double h) {
        const double A = 2 * h;
        return 30 * A * std::pow(A / (2 + 2 * h), 2.0 / 3.0) * std::sqrt(0.005);
    };
    for (const double Q : {0.02, 0.085, 0.09, 0.5, 1.7}) {
        SCOPED_TRACE(Q);
        const double h = depthOf(closedForm, Q, 0.0, 1.0);
        const SolvedStage solved = solver.solve(Q);
        EXPECT_NEAR(solved.wse, h, 1e-6);
        EXPECT_FALSE(solved.jump);
        const SectionState state = solver.stateAt(Q, release3Policy);
        EXPECT_NEAR(state.area, 2 * h, 2e-6);
        EXPECT_NEAR(state.velocity * state.area, Q, 1e-12 * Q);
        EXPECT_EQ(state.leftEdge, 0.0);
        EXPECT_EQ(state.rightEdge, 2.0);
        EXPECT_EQ(state.topWidth, 2.0);
    }
    // The release look-up at 0.02 m3/s takes the first stage (0.05 m), 9 mm above the closed
    // form's 0.0408 m.
    EXPECT_NEAR(flume.at(0.02, release3Policy).wse, 0.05, 1e-12);
}

// A compound channel: a main channel 10 m wide and 1 m deep between floodplains 20 m wide, one
// channel zone over the whole section, k = 30 in the main channel and 20 elsewhere, S = 0.2 %.
// Water spilling onto the rough floodplains carries less than the full main channel: the rating
// folds back. The solved surface keeps every in-bank discharge in the bank, where Q = k A R^(2/3)
// S^(1/2) with A = 10 h, P = 10 + 2 h and the composite k of the bed (10 m at 30) and the two
// walls (h at 20 each).
TEST(SurfaceSolver, CompoundChannelKeepsInBankDischargesInTheBank) {
    const RatedSection compound =
        rated(handSurvey({{0, 3}, {0, 1}, {20, 1}, {20, 0}, {30, 0}, {30, 1}, {50, 1}, {50, 3}},
                         {-1, 51, 20, 30}),
              30, 20, 0.002);
    const SurfaceSolver solver(compound.profile, compound.table, 0.002, constant);
    ASSERT_FALSE(solver.folds().empty());
    const auto inBank = [](double h) {
        const double P = 10 + 2 * h;
        const double k =
            std::pow((10 / std::pow(30.0, 1.5) + 2 * h / std::pow(20.0, 1.5)) / P, -2.0 / 3.0);
        const double A = 10 * h;
        return k * A * std::pow(A / P, 2.0 / 3.0) * std::sqrt(0.002);
    };
    const double bankFull = inBank(1.0);
    for (const double share : {0.2, 0.5, 0.8, 0.97}) {
        const double Q = share * bankFull;
        SCOPED_TRACE(Q);
        const SolvedStage solved = solver.solve(Q);
        EXPECT_LT(solved.wse, 1.0);
        EXPECT_NEAR(solved.wse, depthOf(inBank, Q, 0.0, 1.0), 1e-6);
        const SectionState state = solver.stateAt(Q, release3Policy);
        EXPECT_NEAR(state.velocity * state.area, Q, 1e-12 * Q);
    }
    // The fold lies just above the banks and its discharges are those of the bank-full channel.
    const Fold& fold = solver.folds().front();
    EXPECT_GT(fold.fromWse, 1.0);
    EXPECT_LE(fold.highDischarge, solver.largestDischarge());
}

// Water that overtops a crest into a dry hollow: the wetted span takes in the hollow at once, so
// the discharge jumps at the crest's level, and the discharges of the jump belong to no stage.
TEST(SurfaceSolver, AJumpIsTheStageOfTheJump) {
    // A channel from 4 to 6 m (bed at 0) with a crest at 1 m on its right and a hollow down to
    // 0.2 m behind it, then the valley wall.
    const RatedSection s = rated(
        handSurvey({{0, 3}, {4, 0}, {6, 0}, {7, 1}, {8, 0.2}, {12, 0.2}, {13, 3}}, {-1, 14, 4, 6}),
        30, 30, 0.01);
    const SurfaceSolver solver(s.profile, s.table, 0.01, constant);
    const double below = solver.dischargeAt(std::nextafter(1.0, 0.0));
    const double above = solver.dischargeAt(1.0 + 1e-9);
    ASSERT_GT(above, below * 1.2) << "the hollow fills at the crest";
    const double Q = 0.5 * (below + above);
    const SolvedStage solved = solver.solve(Q);
    EXPECT_TRUE(solved.jump);
    EXPECT_NEAR(solved.wse, 1.0, 1e-12);
    EXPECT_GE(solved.discharge, Q);
    EXPECT_LT(solved.jumpFrom, Q);
}

// A flume 2 m wide (bed at 0, k = 30 everywhere, S = 0.5 %) whose right wall stops at `bank`,
// behind which a level ledge `w` wide runs to an outer wall. Above the ledge the wetted perimeter
// gains w at once while the area grows slowly: the discharge dips just above the bank and climbs
// back within a few millimetres. In the bank, Q = k A^(5/3) P^(-2/3) S^(1/2) with A = 2 h and
// P = 2 + 2 h; above it A = 2 h + w (h - bank) and P = 2 + 2 h + w. A discharge between the
// bottom of the dip and the bank-full discharge is carried at a water surface in the bank (the
// lowest) and again above the ledge; the solver takes the one in the bank and gives the other,
// the two apart by about 1.25 w / 10 mm. The sub-stages lie every 5 mm from 0: a bank at 1.002 m
// puts both surfaces inside the sub-step from 1.000 to 1.005 m; a bank at 1.0049 m puts the lower
// in it and the upper in the next, with the dip over the sub-stage between.
TEST(SurfaceSolver, ANarrowDipInsideOneSubStepTakesTheLowerCrossing) {
    const auto closedForm = [](double bank, double w, double h) {
        const double A = h <= bank ? 2 * h : 2 * h + w * (h - bank);
        const double P = h <= bank ? 2 + 2 * h : 2 + 2 * h + w;
        return 30 * std::pow(A, 5.0 / 3.0) * std::pow(P, -2.0 / 3.0) * std::sqrt(0.005);
    };
    struct Case {
        double bank;      // m
        double ledge;     // m
        double share;     // of the bank-full discharge
        bool withinOneMm; // the two surfaces
    };
    for (const Case c : {Case{1.002, 0.006, 0.9998, true}, Case{1.002, 0.006, 0.9995, true},
                         Case{1.002, 0.012, 0.9990, false}, Case{1.002, 0.012, 0.9996, false},
                         Case{1.0049, 0.006, 0.9998, true}, Case{1.0049, 0.012, 0.9996, false}}) {
        SCOPED_TRACE(testing::Message()
                     << "bank " << c.bank << " m, ledge " << c.ledge << " m, share " << c.share);
        const RatedSection s = rated(
            handSurvey(
                {{0, 3}, {0, 0}, {2, 0}, {2, c.bank}, {2 + c.ledge, c.bank}, {2 + c.ledge, 3}},
                {-1, 3 + c.ledge, 0, 2}),
            30, 30, 0.005);
        const SurfaceSolver solver(s.profile, s.table, 0.005, constant);
        const auto Qof = [&](double h) { return closedForm(c.bank, c.ledge, h); };
        const double Q = c.share * Qof(c.bank);
        // The closed form dips below Q above the ledge and recovers within 5 mm.
        ASSERT_LT(Qof(c.bank + 1e-9), Q);
        ASSERT_GT(Qof(c.bank + 0.005), Q);
        const double lower = depthOf(Qof, Q, 0.0, c.bank);
        const double upper = depthOf(Qof, Q, c.bank + 1e-9, c.bank + 0.005);
        const SolvedStage solved = solver.solve(Q);
        EXPECT_NEAR(solved.wse, lower, 1e-7);
        EXPECT_NEAR(solved.upperWse, upper, 1e-7);
        EXPECT_EQ(solved.upperWse - solved.wse < 0.001, c.withinOneMm);
        EXPECT_FALSE(solved.jump);
        // Regula falsi alone closes on the upper surface.
        SurfaceSolver alone(s.profile, s.table, 0.005, constant);
        alone.searchLowerCrossings(false);
        EXPECT_NEAR(alone.solve(Q).wse, upper, 1e-7);
        EXPECT_TRUE(std::isnan(alone.solve(Q).upperWse));
    }
}

// Where the discharge is carried at one water surface only, the search below it finds nothing:
// the flume of the first test at discharges inside sub-steps.
TEST(SurfaceSolver, OneCrossingHasNoUpperSurface) {
    const RatedSection flume =
        rated(handSurvey({{0, 1}, {0, 0}, {2, 0}, {2, 1}}, {-1, 3, 0, 2}), 30, 30, 0.005);
    const SurfaceSolver solver(flume.profile, flume.table, 0.005, constant);
    for (const double Q : {0.02, 0.5, 1.7}) {
        EXPECT_TRUE(std::isnan(solver.solve(Q).upperWse)) << Q;
    }
}

// Random sections with level ledges, where folds narrower than a sub-step arise: at every
// discharge the solved surface carries it, and a scan of the 6 mm below it (more than a
// sub-step) every 10 micrometres finds no lower water surface that does. The reference is the
// section's own discharge at each scanned level, whatever the solver's search.
TEST(SurfaceSolver, NoLowerSurfaceCarriesTheDischargeOnRandomSections) {
    std::mt19937 random(20261231);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int section = 0; section < 60; ++section) {
        std::vector<std::pair<double, double>> points = {{0.0, 4.0}};
        double x = 0.0;
        double z = 4.0;
        const int count = 6 + static_cast<int>(unit(random) * 10);
        for (int i = 0; i < count; ++i) {
            x += 0.2 + 4.0 * unit(random);
            // A level ledge a third of the time, else a new elevation.
            if (unit(random) > 0.33) {
                z = 3.0 * unit(random);
            }
            points.emplace_back(x, z);
        }
        points.emplace_back(x + 1.0, 4.0);
        SCOPED_TRACE(section);
        const RatedSection s = rated(handSurvey(points, {-1, x + 2, 0, x + 1}), 30, 15, 0.01);
        const SurfaceSolver solver(s.profile, s.table, 0.01, constant);
        for (int k = 1; k <= 12; ++k) {
            const double Q = solver.largestDischarge() * k / 13.0;
            const SolvedStage stage = solver.solve(Q);
            EXPECT_GE(stage.discharge, Q * (1 - 1e-9)) << Q;
            const double from = std::max(s.profile.lowestElevation, stage.wse - 0.006);
            for (double h = stage.wse - 1e-7; h > from; h -= 1e-5) {
                if (solver.dischargeAt(h) >= Q) {
                    ADD_FAILURE() << "Q " << Q << " m3/s is carried at " << h
                                  << " m, below the solved " << stage.wse << " m";
                    break;
                }
            }
        }
    }
}

TEST(SurfaceSolver, RefusesWhatHasNoWaterSurface) {
    const RatedSection flume =
        rated(handSurvey({{0, 1}, {0, 0}, {2, 0}, {2, 1}}, {-1, 3, 0, 2}), 30, 30, 0.005);
    const SurfaceSolver solver(flume.profile, flume.table, 0.005, constant);
    for (const double Q : {0.0, -1.0, std::nan("")}) {
        try {
            solver.solve(Q);
            ADD_FAILURE() << Q;
        } catch (const Failure& f) {
            EXPECT_EQ(f.kind(), FailureKind::rejectedInput);
        }
    }
    try {
        solver.solve(2 * solver.largestDischarge());
        ADD_FAILURE();
    } catch (const Failure& f) {
        EXPECT_EQ(f.kind(), FailureKind::outOfRatingCurve);
    }
}

} // namespace
} // namespace tallorn
