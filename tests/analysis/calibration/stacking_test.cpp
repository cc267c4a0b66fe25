#include "analysis/calibration/stacking.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tallorn::calibration {
namespace {

// Ten samples of loads 1 to 10 kg/s, in ln.
std::vector<double> lnLoads() {
    std::vector<double> ln;
    for (int i = 1; i <= 10; ++i) {
        ln.push_back(std::log(static_cast<double>(i)));
    }
    return ln;
}

// A candidate that predicts each sample at ln M + offset + residual[i], with scatter 0.1 (the RMS
// of residuals of +-0.1).
StackCandidate candidate(const std::vector<double>& lnM, double offset,
                         const std::vector<double>& residual) {
    StackCandidate c;
    for (std::size_t i = 0; i < lnM.size(); ++i) {
        c.lnPredicted.push_back(lnM[i] + offset + residual[i]);
        c.scatter.push_back(0.1);
    }
    return c;
}

std::vector<double> alternating(double first, std::size_t n) {
    std::vector<double> r;
    for (std::size_t i = 0; i < n; ++i) {
        r.push_back(i % 2 == 0 ? first : -first);
    }
    return r;
}

// Two rows of the same scatter, one centred on the samples and one a factor 10 above: at every
// sample the centred row's density exceeds the other's by exp((ln 10)^2 / (2 0.1^2)) = e^265, so
// the stack puts all its weight on the centred row.
TEST(Stacking, TheCentredRowTakesTheWeight) {
    const std::vector<double> lnM = lnLoads();
    const std::vector<double> r = alternating(0.1, lnM.size());
    for (const bool centredFirst : {true, false}) {
        const StackCandidate centred = candidate(lnM, 0.0, r);
        const StackCandidate off = candidate(lnM, std::log(10.0), r);
        const StackWeights w = stackingWeights(
            centredFirst ? std::vector{centred, off} : std::vector{off, centred}, lnM);
        EXPECT_GE(w.weights[centredFirst ? 0 : 1], 1.0 - 1e-6);
        EXPECT_NEAR(w.weights[0] + w.weights[1], 1.0, 1e-15);
        EXPECT_LE(w.gap, stackingTolerance);
    }
}

// Two rows whose residuals are mirror images (+-0.1 against -+0.1): f(w) = f(1 - w), and f is
// strictly concave in w here, so the maximum is at one half each.
TEST(Stacking, MirrorImagesShareTheWeight) {
    const std::vector<double> lnM = lnLoads();
    const StackWeights w = stackingWeights({candidate(lnM, 0.0, alternating(0.1, lnM.size())),
                                            candidate(lnM, 0.0, alternating(-0.1, lnM.size()))},
                                           lnM);
    EXPECT_NEAR(w.weights[0], 0.5, 1e-6);
    EXPECT_NEAR(w.weights[1], 0.5, 1e-6);
}

// A worked optimum: row A centred on sample 1 and a factor 10 off the others, row B the
// reverse on samples 2 and 3. The densities are then (1, 0) at sample 1 and (0, 1) at samples 2
// and 3 (to e^-265), so f(w) = ln w + 2 ln(1 - w) + const, whose maximum is w = 1/3. A copy of
// row A is one candidate with it, and the two share its third.
TEST(Stacking, WeightsOfAWorkedCaseAndCopiesShareTheirs) {
    const std::vector<double> lnM = {0.0, 1.0, 2.0};
    const double off = std::log(10.0);
    const StackCandidate a{{0.0, 1.0 + off, 2.0 + off}, {0.1, 0.1, 0.1}};
    const StackCandidate b{{0.0 - off, 1.0, 2.0}, {0.1, 0.1, 0.1}};
    const StackWeights two = stackingWeights({a, b}, lnM);
    EXPECT_NEAR(two.weights[0], 1.0 / 3.0, 1e-6);
    EXPECT_NEAR(two.weights[1], 2.0 / 3.0, 1e-6);
    // f at the optimum: ln(1/3) + 2 ln(2/3) plus the ln densities of centred predictions,
    // 3 (-ln 0.1 - ln sqrt(2 pi)).
    const double centred = -std::log(0.1) - 0.5 * std::log(2.0 * M_PI);
    EXPECT_NEAR(two.objective, std::log(1.0 / 3.0) + 2.0 * std::log(2.0 / 3.0) + 3.0 * centred,
                1e-9);
    const StackWeights three = stackingWeights({a, b, a}, lnM);
    EXPECT_NEAR(three.weights[0], 1.0 / 6.0, 1e-6);
    EXPECT_EQ(three.weights[0], three.weights[2]);
    EXPECT_NEAR(three.weights[1], 2.0 / 3.0, 1e-6);
}

// The median of a mixture: one component is its own median; two of equal weight and scatter
// about e^0 and e^2 have e^1 by symmetry; with weight 0.75 on a narrow component at e^0 and 0.25
// on one at e^4, the median stands where the first's distribution reaches 2/3 (the second adds
// nothing there to 1e-15): ln x = 0.1 Phi^-1(2/3) = 0.1 * 0.43072729929545733.
TEST(Stacking, MedianOfAMixture) {
    EXPECT_NEAR(std::log(mixtureMedian({1.0}, {1.5}, {0.3})), 1.5, 1e-12);
    EXPECT_NEAR(std::log(mixtureMedian({0.5, 0.5}, {0.0, 2.0}, {0.4, 0.4})), 1.0, 1e-12);
    EXPECT_NEAR(std::log(mixtureMedian({0.75, 0.25}, {0.0, 4.0}, {0.1, 0.1})),
                0.1 * 0.43072729929545733, 1e-12);
}

} // namespace
} // namespace tallorn::calibration
