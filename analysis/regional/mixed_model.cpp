/*
 * Reduces rows of predictors and responses to sums per group, then fits a model with one random
 * intercept per group from those sums alone. groupSums comes first, and its result can serve many
 * fits, each choosing its groups through the use flags. Both fits pass through atRatio, which
 * solves the problem at one lambda, and fitOf, which turns that solution into scatters and
 * standard errors; fitMixedModel also searches for the lambda. groupEffect stands apart and needs
 * only a finished tau and sigma.
 */
#include "analysis/regional/mixed_model.hpp"

#include "util/error.hpp"

#include <cmath>
#include <limits>

namespace tallorn {

// Each row is added to the sums of its own group, so group needs one entry per row of x, each
// below groups. A group that gets no row keeps zero sums and n = 0, and the fits skip it.
std::vector<GroupSums> groupSums(const Eigen::MatrixXd& x, const Eigen::VectorXd& y,
                                 const std::vector<std::size_t>& group, std::size_t groups) {
    const Eigen::Index p = x.cols();
    std::vector<GroupSums> sums(groups);
    for (GroupSums& s : sums) {
        s.xtx = Eigen::MatrixXd::Zero(p, p);
        s.xt1 = Eigen::VectorXd::Zero(p);
        s.xty = Eigen::VectorXd::Zero(p);
    }
    for (Eigen::Index k = 0; k < x.rows(); ++k) {
        GroupSums& s = sums[group[static_cast<std::size_t>(k)]];
        const Eigen::VectorXd row = x.row(k).transpose();
        s.xtx.noalias() += row * row.transpose();
        s.xt1 += row;
        s.xty += row * y(k);
        s.sumY += y(k);
        s.sumYY += y(k) * y(k);
        ++s.n;
    }
    return sums;
}

namespace {

// An empty list lets every group take part; otherwise it needs one flag per group.
bool used(const std::vector<char>& use, std::size_t i) {
    return use.empty() || use[i] != 0;
}

// What the restricted likelihood needs at one lambda.
struct AtRatio {
    Eigen::VectorXd beta;
    Eigen::MatrixXd a; // X' H^-1 X, with H = V / sigma^2
    double sigma2 = 0.0;
    double minusTwoLogLikelihood = 0.0; // restricted, up to a constant
    std::size_t rows = 0;
    std::size_t groups = 0;
};

// Subtracting w times the products of a group's totals applies the inverse of I + lambda J without
// forming an n by n matrix. sums must not be empty, since the number of coefficients is read from
// its first entry.
AtRatio atRatio(const std::vector<GroupSums>& sums, const std::vector<char>& use, double lambda) {
    const Eigen::Index p = sums.front().xtx.cols();
    AtRatio r;
    r.a = Eigen::MatrixXd::Zero(p, p);
    Eigen::VectorXd b = Eigen::VectorXd::Zero(p);
    double c = 0.0;
    double logDetH = 0.0;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const GroupSums& s = sums[i];
        if (!used(use, i) || s.n == 0) {
            continue;
        }
        const auto n = static_cast<double>(s.n);
        // For lambda = 1 and n = 4, w is 1/5; at lambda = 0 it is 0, which leaves the plain sums
        // of ordinary least squares.
        const double w = lambda / (1.0 + n * lambda);
        r.a += s.xtx - w * (s.xt1 * s.xt1.transpose());
        b += s.xty - w * s.sumY * s.xt1;
        c += s.sumYY - w * s.sumY * s.sumY;
        logDetH += std::log1p(n * lambda);
        r.rows += s.n;
        ++r.groups;
    }
    // The residual is divided by rows - p below, so that difference must be above zero.
    if (r.rows <= static_cast<std::size_t>(p)) {
        throw Failure(FailureKind::rejectedInput,
                      "the mixed model needs more rows than its " + std::to_string(p) +
                          " coefficients: " + std::to_string(r.rows) + " rows");
    }
    // The smallest pivot is held against the largest, so scaling the whole of x by one factor does
    // not change the verdict on dependent columns.
    const Eigen::LDLT<Eigen::MatrixXd> ldlt(r.a);
    if (ldlt.info() != Eigen::Success || !ldlt.isPositive() ||
        ldlt.vectorD().minCoeff() <= 1e-12 * ldlt.vectorD().maxCoeff()) {
        throw Failure(FailureKind::rejectedInput,
                      "the descriptors of the mixed model are linearly dependent over its rows");
    }
    r.beta = ldlt.solve(b);
    const double residual = c - b.dot(r.beta);
    const double dof = static_cast<double>(r.rows) - static_cast<double>(p);
    r.sigma2 = std::max(residual, 0.0) / dof;
    // The determinant of X' H^-1 X is the product of the pivots, all positive after the test
    // above, so its log is the sum of their logs.
    const double logDetA = ldlt.vectorD().array().log().sum();
    r.minusTwoLogLikelihood = dof * std::log(r.sigma2) + logDetH + logDetA;
    return r;
}

MixedFit fitOf(const std::vector<GroupSums>& sums, const std::vector<char>& use, const AtRatio& r,
               double lambda) {
    MixedFit fit;
    fit.beta = r.beta;
    const Eigen::MatrixXd inverse =
        r.a.ldlt().solve(Eigen::MatrixXd::Identity(r.a.rows(), r.a.cols()));
    // Symmetric to the bit, as a covariance written out and read back must be.
    fit.betaCovariance = r.sigma2 * (0.5 * (inverse + inverse.transpose()));
    const double sigma2 = r.sigma2;
    const double tau2 = lambda * sigma2;
    fit.sigma = std::sqrt(sigma2);
    fit.tau = std::sqrt(tau2);
    fit.restrictedLogLikelihood = -0.5 * r.minusTwoLogLikelihood;
    fit.rows = r.rows;
    fit.groups = r.groups;
    // The information of (sigma^2, tau^2), 1/2 tr(V^-1 V_a V^-1 V_b) summed over the groups, with
    // V_sigma = I and V_tau = J: per group of n, with w = tau^2 / (sigma^2 + n tau^2),
    // tr(V^-2) = (n - 2 w n + w^2 n^2) / sigma^4, tr(V^-1 J V^-1 J) = n^2 (1 - w n)^2 / sigma^4
    // and tr(V^-2 J) = n (1 - w n)^2 / sigma^4.
    double iss = 0.0;
    double itt = 0.0;
    double ist = 0.0;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        if (!used(use, i) || sums[i].n == 0) {
            continue;
        }
        const auto n = static_cast<double>(sums[i].n);
        const double w = tau2 / (sigma2 + n * tau2);
        const double s4 = sigma2 * sigma2;
        const double q = (1.0 - w * n) * (1.0 - w * n);
        iss += 0.5 * (n - 2.0 * w * n + w * w * n * n) / s4;
        itt += 0.5 * n * n * q / s4;
        ist += 0.5 * n * q / s4;
    }
    Eigen::Matrix2d information;
    information << iss, ist, ist, itt;
    const Eigen::Matrix2d covariance = information.inverse();
    // The delta rule: sigma is the root of sigma^2, so its error is that of sigma^2 over 2 sigma.
    // The same division has no value at tau = 0, where the error is NaN.
    fit.sigmaStandardError = std::sqrt(covariance(0, 0)) / (2.0 * fit.sigma);
    fit.tauStandardError = fit.tau > 0.0 ? std::sqrt(covariance(1, 1)) / (2.0 * fit.tau)
                                         : std::numeric_limits<double>::quiet_NaN();
    return fit;
}

} // namespace

MixedFit fitAtRatio(const std::vector<GroupSums>& sums, const std::vector<char>& use,
                    double lambda) {
    return fitOf(sums, use, atRatio(sums, use, lambda), lambda);
}

MixedFit fitMixedModel(const std::vector<GroupSums>& sums, const std::vector<char>& use) {
    if (sums.empty()) {
        throw Failure(FailureKind::rejectedInput, "the mixed model has no group");
    }
    // Golden-section search of -2 log L_R over t = log lambda in [log 1e-8, log 1e8]: 120
    // steps narrow the bracket by 0.618^120, far below a double's resolution of t.
    const auto objective = [&](double t) {
        return atRatio(sums, use, std::exp(t)).minusTwoLogLikelihood;
    };
    const double ratio = 0.6180339887498949;
    double lo = std::log(1e-8);
    double hi = std::log(1e8);
    double t1 = hi - ratio * (hi - lo);
    double t2 = lo + ratio * (hi - lo);
    double f1 = objective(t1);
    double f2 = objective(t2);
    // The bracket starts 36.8 wide, so the 1e-10 test ends the loop after about 56 steps, ahead of
    // the cap of 120.
    for (int step = 0; step < 120 && hi - lo > 1e-10; ++step) {
        // The bracket keeps the side of the smaller value. The ratio squared equals one minus the
        // ratio, so one old inner point is also an inner point of the new bracket and each step
        // costs a single evaluation.
        if (f1 < f2) {
            hi = t2;
            t2 = t1;
            f2 = f1;
            t1 = hi - ratio * (hi - lo);
            f1 = objective(t1);
        } else {
            lo = t1;
            t1 = t2;
            f1 = f2;
            t2 = lo + ratio * (hi - lo);
            f2 = objective(t2);
        }
    }
    double lambda = std::exp(0.5 * (lo + hi));
    AtRatio best = atRatio(sums, use, lambda);
    // The boundary: no scatter between groups.
    const AtRatio none = atRatio(sums, use, 0.0);
    // No finite log lambda stands for 0, so the boundary is compared on its own. A tie goes to it,
    // and best must change together with lambda because fitOf takes both.
    if (none.minusTwoLogLikelihood <= best.minusTwoLogLikelihood) {
        lambda = 0.0;
        best = none;
    }
    return fitOf(sums, use, best, lambda);
}

GroupEffect groupEffect(double tau, double sigma, const std::vector<double>& residuals) {
    GroupEffect g;
    const double tau2 = tau * tau;
    const double sigma2 = sigma * sigma;
    if (residuals.empty()) {
        g.variance = tau2;
        return g;
    }
    const auto n = static_cast<double>(residuals.size());
    double sum = 0.0;
    for (const double r : residuals) {
        sum += r;
    }
    // With tau = 0.3, sigma = 0.4 and four residuals, the weight is 0.36 / 0.52 = 0.69: the
    // group's mean is drawn about a third of the way to zero. More residuals bring the weight
    // nearer to 1.
    g.weight = n * tau2 / (n * tau2 + sigma2);
    g.effect = g.weight * (sum / n);
    g.variance = tau2 * sigma2 / (n * tau2 + sigma2);
    return g;
}

} // namespace tallorn
