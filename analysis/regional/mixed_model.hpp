#pragma once

// The linear mixed model with a random intercept per group,
//
//     y_ij = x_ij' beta + u_i + e_ij,   u_i ~ N(0, tau^2),   e_ij ~ N(0, sigma^2),
//
// fitted by restricted maximum likelihood (REML, Patterson and Thompson 1971; the profiled form
// of Harville 1977). With lambda = tau^2 / sigma^2 the covariance of group i is
// sigma^2 (I + lambda J), whose inverse is (I - w_i J) / sigma^2 with w_i = lambda / (1 + n_i
// lambda): every sum the likelihood needs is a sum over groups of their own sums of squares
// and products, so the fit never forms a matrix of the size of the data. sigma^2 is profiled
// out, and the restricted log-likelihood is maximised over log lambda by golden-section search,
// the boundary lambda = 0 (no scatter between groups, ordinary least squares) included.

#include <Eigen/Dense>

#include <cstddef>
#include <vector>

namespace tallorn {

// The sums of one group that the likelihood reads: X'X, X'1, X'y, 1'y, y'y and its size.
struct GroupSums {
    Eigen::MatrixXd xtx;
    Eigen::VectorXd xt1;
    Eigen::VectorXd xty;
    double sumY = 0.0;
    double sumYY = 0.0;
    std::size_t n = 0;
};

// The rows of `x` (one a row) and `y` of each group: `group[k]` is the group of row k, counted
// from 0 to groups - 1.
std::vector<GroupSums> groupSums(const Eigen::MatrixXd& x, const Eigen::VectorXd& y,
                                 const std::vector<std::size_t>& group, std::size_t groups);

struct MixedFit {
    Eigen::VectorXd beta;
    Eigen::MatrixXd betaCovariance; // sigma^2 (X' H^-1 X)^-1
    double tau = 0.0;               // scatter between groups
    double sigma = 0.0;             // scatter within a group
    double tauStandardError = 0.0;  // from the information of (sigma^2, tau^2), by the delta rule
    double sigmaStandardError = 0.0;
    double restrictedLogLikelihood = 0.0; // up to a constant
    std::size_t rows = 0;
    std::size_t groups = 0;
};

// Fits the model to the groups of `sums` for which `use` is true (all when empty). Throws
// Failure (rejectedInput) when the design has fewer rows than columns or is singular.
MixedFit fitMixedModel(const std::vector<GroupSums>& sums, const std::vector<char>& use = {});

// The generalised least squares of the model at a fixed lambda = tau^2 / sigma^2 (0: ordinary
// least squares), with sigma^2 from the residuals over rows - columns.
MixedFit fitAtRatio(const std::vector<GroupSums>& sums, const std::vector<char>& use,
                    double lambda);

// The predictor of a group's effect from its residuals r_j = y_j - x_j' beta (best linear
// unbiased predictor): the weight n tau^2 / (n tau^2 + sigma^2) times their mean, and the
// variance tau^2 sigma^2 / (n tau^2 + sigma^2) left about it. With no residual, the weight is 0
// and the variance tau^2.
struct GroupEffect {
    double weight = 0.0;
    double effect = 0.0;
    double variance = 0.0;
};
GroupEffect groupEffect(double tau, double sigma, const std::vector<double>& residuals);

} // namespace tallorn
