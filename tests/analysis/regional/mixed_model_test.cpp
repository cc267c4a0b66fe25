#include "analysis/regional/mixed_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tallorn {
namespace {

struct Synthetic {
    Eigen::MatrixXd x;
    Eigen::VectorXd y;
    std::vector<std::size_t> group;
};

// `groups` rivers of `n` samples: y = 0.5 - 1.2 x1 + 0.8 x2 + u + e with u ~ N(0, tau^2) per
// river and e ~ N(0, sigma^2) per sample; x1 varies within a river, x2 between rivers.
Synthetic synthetic(std::size_t groups, std::size_t n, double tau, double sigma,
                    std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    Synthetic s;
    s.x.resize(static_cast<Eigen::Index>(groups * n), 3);
    s.y.resize(static_cast<Eigen::Index>(groups * n));
    for (std::size_t g = 0; g < groups; ++g) {
        const double u = tau * normal(random);
        const double x2 = normal(random);
        for (std::size_t j = 0; j < n; ++j) {
            const Eigen::Index k = static_cast<Eigen::Index>(g * n + j);
            const double x1 = normal(random);
            s.x.row(k) << 1.0, x1, x2;
            s.y(k) = 0.5 - 1.2 * x1 + 0.8 * x2 + u + sigma * normal(random);
            s.group.push_back(g);
        }
    }
    return s;
}

const double trueBeta[] = {0.5, -1.2, 0.8};

// 200 rivers of 20 samples with tau = 0.5 and sigma = 0.3: every coefficient, tau and sigma
// within 2.5 of their standard errors of the values the table was made with.
TEST(MixedModel, RecoversTheValuesOfASyntheticTable) {
    const Synthetic s = synthetic(200, 20, 0.5, 0.3, 20261231);
    const MixedFit fit = fitMixedModel(groupSums(s.x, s.y, s.group, 200));
    EXPECT_EQ(fit.rows, 4000U);
    EXPECT_EQ(fit.groups, 200U);
    for (Eigen::Index j = 0; j < 3; ++j) {
        const double se = std::sqrt(fit.betaCovariance(j, j));
        EXPECT_LT(std::abs(fit.beta(j) - trueBeta[j]), 2.5 * se) << "coefficient " << j;
    }
    EXPECT_LT(std::abs(fit.tau - 0.5), 2.5 * fit.tauStandardError);
    EXPECT_LT(std::abs(fit.sigma - 0.3), 2.5 * fit.sigmaStandardError);
}

// The standard errors are the spread of the estimates: over 40 tables made alike, the root mean
// square of (estimate - true value) / standard error is near 1 for each coefficient, tau and
// sigma (a chi-square of 40 degrees of freedom holds it within 0.75 to 1.25 but for 1 in 500).
TEST(MixedModel, StandardErrorsAreTheSpreadOfTheEstimates) {
    const int tables = 40;
    std::vector<double> squares(5, 0.0);
    for (int t = 0; t < tables; ++t) {
        const Synthetic s = synthetic(60, 8, 0.4, 0.25, 1000 + static_cast<std::uint64_t>(t));
        const MixedFit fit = fitMixedModel(groupSums(s.x, s.y, s.group, 60));
        for (Eigen::Index j = 0; j < 3; ++j) {
            const double z = (fit.beta(j) - trueBeta[j]) / std::sqrt(fit.betaCovariance(j, j));
            squares[static_cast<std::size_t>(j)] += z * z;
        }
        const double zTau = (fit.tau - 0.4) / fit.tauStandardError;
        const double zSigma = (fit.sigma - 0.25) / fit.sigmaStandardError;
        squares[3] += zTau * zTau;
        squares[4] += zSigma * zSigma;
    }
    for (std::size_t j = 0; j < squares.size(); ++j) {
        const double rms = std::sqrt(squares[j] / tables);
        EXPECT_GT(rms, 0.75) << "estimate " << j;
        EXPECT_LT(rms, 1.25) << "estimate " << j;
    }
}

// Where every river's residuals from the line sum to zero the rivers differ by nothing: the
// restricted likelihood is greatest at tau = 0, and the fit is the least-squares line (here
// from Eigen's QR decomposition of the whole design).
TEST(MixedModel, ReducesToOrdinaryLeastSquaresWhenTauIsZero) {
    const std::size_t groups = 12;
    const std::size_t n = 4;
    Eigen::MatrixXd x(static_cast<Eigen::Index>(groups * n), 2);
    Eigen::VectorXd y(static_cast<Eigen::Index>(groups * n));
    std::vector<std::size_t> group;
    const double e[] = {0.3, -0.1, -0.4, 0.2}; // sums to zero in every river
    for (std::size_t g = 0; g < groups; ++g) {
        for (std::size_t j = 0; j < n; ++j) {
            const Eigen::Index k = static_cast<Eigen::Index>(g * n + j);
            const double xi = static_cast<double>(g) + 0.5 * static_cast<double>(j);
            x.row(k) << 1.0, xi;
            y(k) = 2.0 + 0.7 * xi + e[j];
            group.push_back(g);
        }
    }
    const std::vector<GroupSums> sums = groupSums(x, y, group, groups);
    const MixedFit fit = fitMixedModel(sums);
    const Eigen::VectorXd ols = x.householderQr().solve(y);
    EXPECT_EQ(fit.tau, 0.0);
    EXPECT_NEAR(fit.beta(0), ols(0), 1e-12);
    EXPECT_NEAR(fit.beta(1), ols(1), 1e-12);
    // sigma^2: the residual sum of squares over N - p.
    const double rss = (y - x * ols).squaredNorm();
    EXPECT_NEAR(fit.sigma * fit.sigma, rss / (48.0 - 2.0), 1e-12);
    // And the generalised least squares at lambda = 0 is the same fit at any data.
    const Synthetic s = synthetic(30, 5, 0.6, 0.2, 7);
    const MixedFit atZero = fitAtRatio(groupSums(s.x, s.y, s.group, 30), {}, 0.0);
    const Eigen::VectorXd olsS = s.x.householderQr().solve(s.y);
    for (Eigen::Index j = 0; j < 3; ++j) {
        EXPECT_NEAR(atZero.beta(j), olsS(j), 1e-10);
    }
}

// The balanced one-way layout, where REML is the analysis of variance: 3 rivers of 2 samples,
// means 0.1, 1.2 and 2.1, grand mean 1.1333; within mean square MSW = (2 0.1^2 + 2 0.2^2 + 2
// 0.1^2) / 3 = 0.04, between MSB = 2 (1.0333^2 + 0.0667^2 + 0.9667^2) / 2 = 2.00667, so
// sigma^2 = 0.04 and tau^2 = (MSB - MSW) / 2 = 0.98333: to the resolution (1e-6) of the search for
// the greatest likelihood, whose value is flat at its top.
TEST(MixedModel, BalancedLayoutIsTheAnalysisOfVariance) {
    Eigen::MatrixXd x = Eigen::MatrixXd::Ones(6, 1);
    Eigen::VectorXd y(6);
    y << 0.0, 0.2, 1.0, 1.4, 2.0, 2.2;
    const MixedFit fit = fitMixedModel(groupSums(x, y, {0, 0, 1, 1, 2, 2}, 3));
    EXPECT_NEAR(fit.beta(0), 3.4 / 3.0, 1e-9);
    EXPECT_NEAR(fit.sigma * fit.sigma, 0.04, 1e-6 * 0.04);
    const double msb = 2.0 *
                       (std::pow(0.1 - 3.4 / 3.0, 2) + std::pow(1.2 - 3.4 / 3.0, 2) +
                        std::pow(2.1 - 3.4 / 3.0, 2)) /
                       2.0;
    EXPECT_NEAR(fit.tau * fit.tau, (msb - 0.04) / 2.0, 1e-6);
    // Var(mean) = MSB / (G n).
    EXPECT_NEAR(fit.betaCovariance(0, 0), msb / 6.0, 1e-6 * msb / 6.0);
}

// The predictor of a river's effect: no sample, the regional value (effect 0, variance tau^2);
// n samples, the weight n tau^2 / (n tau^2 + sigma^2) of their mean residual.
TEST(MixedModel, ShrinkageWeightIsTheClosedForm) {
    const double tau = 0.6;
    const double sigma = 0.5;
    struct Case {
        std::size_t n;
        double residual;
    };
    const Case cases[] = {{0, 0.0}, {3, 0.9}, {10, -0.4}, {100, 0.7}, {10000, 0.7}};
    for (const Case& c : cases) {
        const std::vector<double> residuals(c.n, c.residual);
        const GroupEffect g = groupEffect(tau, sigma, residuals);
        const double n = static_cast<double>(c.n);
        const double weight = n * 0.36 / (n * 0.36 + 0.25);
        EXPECT_NEAR(g.weight, weight, 1e-15) << c.n;
        // The mean of n equal residuals, summed in n steps, carries n roundings.
        EXPECT_NEAR(g.effect, weight * c.residual, 1e-12) << c.n;
        EXPECT_NEAR(g.variance, 0.36 * 0.25 / (n * 0.36 + 0.25), 1e-15) << c.n;
    }
    // Three samples move it a little, a hundred nearly all the way, and the weight of a mean
    // of mixed residuals is that of their count.
    EXPECT_LT(groupEffect(tau, sigma, {1.0, 1.0, 1.0}).weight, 0.82);
    EXPECT_GT(groupEffect(tau, sigma, std::vector<double>(100, 1.0)).weight, 0.99);
    EXPECT_NEAR(groupEffect(tau, sigma, {0.2, 0.4, 1.2}).effect, 3 * 0.36 / (3 * 0.36 + 0.25) * 0.6,
                1e-15);
}

} // namespace
} // namespace tallorn
