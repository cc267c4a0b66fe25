#include "core/geometry/solved_surface.hpp"

#include "core/geometry/rated_section.hpp"
#include "tests/support/hand_section.hpp"
#include "util/error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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
