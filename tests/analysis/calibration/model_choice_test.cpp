#include "analysis/calibration/model_choice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tallorn::calibration {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Six groups of one sample each, every load 1 kg/s.
SampleSet sixGroups() {
    SampleSet set;
    for (std::size_t g = 0; g < 6; ++g) {
        set.discharge.push_back(10.0 + static_cast<double>(g));
        set.load.push_back(1.0);
        set.group.push_back(g);
    }
    set.groups = 6;
    set.floor = 0.1;
    return set;
}

// A row whose fold predictions stand at 10^ratio[i] (the loads are 1), with a scatter of 0.01
// in ln everywhere; the nested folds of group g from inner[g], NaN at the group itself.
Calibrated row(const std::vector<double>& outer, const std::vector<std::vector<double>>& inner) {
    Calibrated c;
    c.method = Method::power;
    for (const double r : outer) {
        c.outPredicted.push_back(std::pow(10.0, r));
        c.outScatter.push_back(0.01);
    }
    for (std::size_t g = 0; g < inner.size(); ++g) {
        std::vector<double> p;
        for (std::size_t i = 0; i < inner[g].size(); ++i) {
            p.push_back(i == g ? nan : std::pow(10.0, inner[g][i]));
        }
        c.innerPredicted.push_back(p);
        c.innerScatter.emplace_back(p.size(), 0.01);
    }
    return c;
}

std::vector<double> constant(double r) {
    return std::vector<double>(6, r);
}

// The nested scores, worked by hand. Row A predicts every group at log10 ratio +0.1, row B at
// -0.4 (and -0.1 in group 6). Without group 1, 2, 3 or 4 the inner folds favour B (ratio 0.05
// against A's 0.1: B is best, and its density, z = 0.05 ln 10 / 0.01 = 11.5 against 23, takes
// the stack's weight to e^-198 of 1); without group 5 they favour A (B's inner ratio 0.2); without
// group 6 the two are mirror images (+-0.1 alternating), so the best is A (the first of equals)
// and the stack weighs them 0.5 each, whose mixture median at group 6, between A's +0.1 and B's
// -0.1 of equal scatter (0.5 in ln there, so that the mixture has one peak), is ratio 0 by
// symmetry.
// - best, nested: -0.4, -0.4, -0.4, -0.4, +0.1, +0.1: RMS sqrt((4 0.16 + 2 0.01) / 6)
//   = sqrt(0.11); within a factor 2 (|r| <= log10 2 = 0.301) 2 of 6; median -0.4.
// - stack, nested: -0.4 four times, +0.1, 0: RMS sqrt(0.65 / 6); 2 of 6; median -0.4.
// On all the data A is best (RMS 0.1 against B's) and takes the stack's weight.
TEST(ModelChoice, NestedScoresOfSixGroupsWorkedByHand) {
    const SampleSet set = sixGroups();
    const std::vector<double> mirror = {0.1, -0.1, 0.1, -0.1, 0.1, 0.0};
    const std::vector<double> mirrored = {-0.1, 0.1, -0.1, 0.1, -0.1, 0.0};
    const Calibrated a = row(constant(0.1), {constant(0.1), constant(0.1), constant(0.1),
                                             constant(0.1), constant(0.1), mirror});
    const Calibrated b =
        row({-0.4, -0.4, -0.4, -0.4, -0.4, -0.1}, {constant(0.05), constant(0.05), constant(0.05),
                                                   constant(0.05), constant(0.2), mirrored});
    Calibrated a6 = a;
    Calibrated b6 = b;
    a6.outScatter[5] = 0.5;
    b6.outScatter[5] = 0.5;
    const ModelChoice choice = chooseModel({&a6, &b6}, set);
    EXPECT_EQ(choice.best, 0U);
    EXPECT_GE(choice.weights[0], 1.0 - 1e-6);
    const std::vector<double> bestRatios = {-0.4, -0.4, -0.4, -0.4, 0.1, 0.1};
    const std::vector<double> stackRatios = {-0.4, -0.4, -0.4, -0.4, 0.1, 0.0};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(std::log10(choice.bestNested[i]), bestRatios[i], 1e-12) << i;
        EXPECT_NEAR(std::log10(choice.stackNested[i]), stackRatios[i], 1e-9) << i;
    }
    EXPECT_EQ(choice.bestGroupsScored, 6U);
    EXPECT_EQ(choice.stackGroupsScored, 6U);
    EXPECT_NEAR(choice.bestOut.rmsLog10Ratio, std::sqrt(0.11), 1e-12);
    EXPECT_NEAR(choice.stackOut.rmsLog10Ratio, std::sqrt(0.65 / 6.0), 1e-9);
    EXPECT_DOUBLE_EQ(choice.bestOut.withinFactor2, 2.0 / 6.0);
    EXPECT_DOUBLE_EQ(choice.stackOut.withinFactor2, 2.0 / 6.0);
    EXPECT_NEAR(choice.bestOut.medianLog10Ratio, -0.4, 1e-12);
    EXPECT_NEAR(choice.stackOut.medianLog10Ratio, -0.4, 1e-9);
}

// A row that lost a fold is no candidate of the stack, and the others are weighed on the samples
// they all predict.
TEST(ModelChoice, ARowThatLostAFoldIsLeftOutOfTheStack) {
    const SampleSet set = sixGroups();
    std::vector<double> lost = constant(0.0);
    lost[2] = nan;
    const Calibrated a = row(constant(0.1), {});
    Calibrated b = row(lost, {});
    b.outPredicted[2] = nan;
    const Calibrated c = row(constant(-0.1), {});
    const std::vector<double> w =
        stackWeightsOf({&a.outPredicted, &b.outPredicted, &c.outPredicted},
                       {&a.outScatter, &b.outScatter, &c.outScatter}, set);
    EXPECT_EQ(w[1], 0.0);
    EXPECT_NEAR(w[0], 0.5, 1e-6);
    EXPECT_NEAR(w[2], 0.5, 1e-6);
}

} // namespace
} // namespace tallorn::calibration
