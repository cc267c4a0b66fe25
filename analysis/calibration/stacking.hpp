#pragma once

// Stacking of predictive distributions (Yao, Vehtari, Simpson and Gelman 2018, Bayesian Analysis
// 13: 917-1007): the weights on the simplex of candidate models that maximise the sum, over
// samples each predicted while left out of the fit, of the log of the mixed predictive density.
//
// Each candidate predicts a left-out sample of load M by a log-normal distribution: ln M normal
// about ln P (P the out-of-fold prediction) with a standard deviation sigma (the scatter of the
// fold that predicted it, at least minimumScatter). The objective
//
//     f(w) = sum_i ln sum_k w_k p_k(M_i),    w_k >= 0, sum_k w_k = 1,
//
// is concave. It is maximised by the multiplicative (EM) update of mixture weights,
// w_k <- w_k g_k / n with g_k = sum_i p_k(M_i) / sum_j w_j p_j(M_i), which keeps the weights on
// the simplex and never lowers f. Concavity bounds what is left: f* - f(w) <= max_k g_k - n
// (since sum_k w_k g_k = n), so the update stops once that bound is below the tolerance.
// Candidates whose densities are the same at every sample are one candidate while the weights are
// found, and share its weight equally afterwards.

#include <cstddef>
#include <vector>

namespace tallorn::calibration {

// The least scatter of a prediction in ln, so that a row fitting its fold exactly is no spike.
inline constexpr double minimumScatter = 0.01;
// The bound on f* - f(w) at which the weights are taken.
inline constexpr double stackingTolerance = 1e-9;

// One candidate's predictions of the left-out samples: ln P and sigma in ln for each sample.
struct StackCandidate {
    std::vector<double> lnPredicted;
    std::vector<double> scatter; // each at least minimumScatter
};

struct StackWeights {
    std::vector<double> weights; // per candidate, summing to 1
    double objective = 0.0;      // sum of ln of the mixed density of ln M, at the weights
    double gap = 0.0;            // the bound on f* - f(w) where the update stopped
    std::size_t iterations = 0;
};

// The stacking weights of `candidates` (at least one, all of the length of `lnMeasured`) at the
// samples of load ln M `lnMeasured`. With no sample every candidate gets an equal weight.
StackWeights stackingWeights(const std::vector<StackCandidate>& candidates,
                             const std::vector<double>& lnMeasured);

// The ln density of ln M = `lnMeasured` under a normal of mean `lnPredicted` and deviation
// `scatter`.
double logNormalDensity(double lnMeasured, double lnPredicted, double scatter);

// The median of the mixture of log-normal distributions, weights `weights`, medians
// exp(lnMedian) and deviations `scatter` in ln: the load x at which sum_k w_k Phi((ln x - ln P_k)
// / sigma_k) = 1/2, found by bisection in ln x to the resolution of a double.
double mixtureMedian(const std::vector<double>& weights, const std::vector<double>& lnMedian,
                     const std::vector<double>& scatter);

} // namespace tallorn::calibration
