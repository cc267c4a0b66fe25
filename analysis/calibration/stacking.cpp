#include "analysis/calibration/stacking.hpp"

#include "util/error.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallorn::calibration {

namespace {

constexpr double lnSqrtTwoPi = 0.91893853320467274178; // ln sqrt(2 pi)
constexpr std::size_t mostIterations = 1000000;

} // namespace

double logNormalDensity(double lnMeasured, double lnPredicted, double scatter) {
    const double z = (lnMeasured - lnPredicted) / scatter;
    return -0.5 * z * z - std::log(scatter) - lnSqrtTwoPi;
}

StackWeights stackingWeights(const std::vector<StackCandidate>& candidates,
                             const std::vector<double>& lnMeasured) {
    if (candidates.empty()) {
        throw Failure(FailureKind::rejectedInput, "stacking needs at least one candidate");
    }
    const std::size_t n = lnMeasured.size();
    // The distinct candidates: `classOf[k]` the first candidate with the same densities.
    std::vector<std::size_t> distinct;
    std::vector<std::size_t> classOf(candidates.size());
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        classOf[k] = k;
        for (const std::size_t d : distinct) {
            if (candidates[d].lnPredicted == candidates[k].lnPredicted &&
                candidates[d].scatter == candidates[k].scatter) {
                classOf[k] = d;
                break;
            }
        }
        if (classOf[k] == k) {
            distinct.push_back(k);
        }
    }
    const std::size_t m = distinct.size();
    StackWeights result;
    // The densities of each sample scaled by its largest, so that none underflows everywhere:
    // scaling a sample's densities moves f by a constant and leaves the update as it is.
    std::vector<double> density(n * m);
    std::vector<double> lnScale(n);
    for (std::size_t i = 0; i < n; ++i) {
        double largest = -std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < m; ++j) {
            const StackCandidate& c = candidates[distinct[j]];
            density[i * m + j] = logNormalDensity(lnMeasured[i], c.lnPredicted[i], c.scatter[i]);
            largest = std::max(largest, density[i * m + j]);
        }
        lnScale[i] = largest;
        for (std::size_t j = 0; j < m; ++j) {
            density[i * m + j] = std::exp(density[i * m + j] - largest);
        }
    }
    std::vector<double> w(m, 1.0 / static_cast<double>(m));
    std::vector<double> g(m);
    // The gradient g of f at w; f itself is needed only where the update stops.
    std::vector<double> mixed(n);
    const auto gradient = [&]() {
        std::fill(g.begin(), g.end(), 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            double sum = 0.0;
            for (std::size_t j = 0; j < m; ++j) {
                sum = sum + w[j] * density[i * m + j];
            }
            mixed[i] = sum;
            for (std::size_t j = 0; j < m; ++j) {
                g[j] = g[j] + density[i * m + j] / sum;
            }
        }
    };
    const auto samples = static_cast<double>(n);
    // f at w, up to the constant of the scaling (for the comparisons of the accelerated step).
    const auto objective = [&]() {
        double f = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            f = f + std::log(mixed[i]);
        }
        return f;
    };
    // One multiplicative update from the gradient at w; then the gradient at the new w.
    const auto update = [&]() {
        double sum = 0.0;
        for (std::size_t j = 0; j < m; ++j) {
            w[j] = w[j] * g[j] / samples;
            sum = sum + w[j];
        }
        for (double& v : w) {
            v = v / sum;
        }
        gradient();
        ++result.iterations;
    };
    const auto converged = [&]() {
        result.gap = n == 0 ? 0.0 : *std::max_element(g.begin(), g.end()) - samples;
        return result.gap <= stackingTolerance || result.iterations >= mostIterations;
    };
    gradient();
    // The update's steps are accelerated by squared extrapolation (Varadhan and Roland 2008,
    // Scandinavian Journal of Statistics 35: 335-353): from w0 and two updates w1, w2, the step
    // w0 - 2 a r + a^2 v with r = w1 - w0, v = w2 - w1 - r and a = -|r| / |v| (at most -1),
    // kept on the simplex and followed by one update; where it ends lower in f than w2, w2 is
    // taken instead, so that f never falls.
    std::vector<double> w0(m);
    std::vector<double> w1(m);
    std::vector<double> w2(m);
    std::vector<double> g2(m);
    std::vector<double> mixed2(n);
    while (!converged()) {
        w0 = w;
        update();
        if (converged()) {
            break;
        }
        w1 = w;
        update();
        if (converged()) {
            break;
        }
        w2 = w;
        g2 = g;
        mixed2 = mixed;
        const double f2 = objective();
        double rr = 0.0;
        double vv = 0.0;
        for (std::size_t j = 0; j < m; ++j) {
            const double r = w1[j] - w0[j];
            const double v = w2[j] - 2.0 * w1[j] + w0[j];
            rr = rr + r * r;
            vv = vv + v * v;
        }
        if (!(vv > 0.0)) {
            continue;
        }
        const double a = std::min(-1.0, -std::sqrt(rr / vv));
        double sum = 0.0;
        for (std::size_t j = 0; j < m; ++j) {
            const double r = w1[j] - w0[j];
            const double v = w2[j] - 2.0 * w1[j] + w0[j];
            // A weight the step takes below zero is kept a small share of where it stood.
            w[j] = std::max(w0[j] - 2.0 * a * r + a * a * v, 1e-3 * w2[j]);
            sum = sum + w[j];
        }
        for (double& v : w) {
            v = v / sum;
        }
        gradient();
        update();
        if (!(objective() >= f2)) {
            w = w2;
            g = g2;
            mixed = mixed2;
        }
    }
    double f = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        f = f + std::log(mixed[i]) + lnScale[i];
    }
    result.objective = f;
    // Each distinct candidate's weight shared equally among its copies.
    std::vector<std::size_t> copies(candidates.size(), 0);
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        ++copies[classOf[k]];
    }
    result.weights.assign(candidates.size(), 0.0);
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const std::size_t j = static_cast<std::size_t>(
            std::find(distinct.begin(), distinct.end(), classOf[k]) - distinct.begin());
        result.weights[k] = w[j] / static_cast<double>(copies[classOf[k]]);
    }
    return result;
}

double mixtureMedian(const std::vector<double>& weights, const std::vector<double>& lnMedian,
                     const std::vector<double>& scatter) {
    // The mixture's distribution function of ln x, less one half.
    const auto below = [&](double x) {
        double sum = 0.0;
        for (std::size_t k = 0; k < weights.size(); ++k) {
            if (weights[k] > 0.0) {
                sum = sum + weights[k] * 0.5 *
                                std::erfc(-(x - lnMedian[k]) / (scatter[k] * std::sqrt(2.0)));
            }
        }
        return sum - 0.5;
    };
    // The median lies between the least and the largest of the medians.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < weights.size(); ++k) {
        if (weights[k] > 0.0) {
            low = std::min(low, lnMedian[k]);
            high = std::max(high, lnMedian[k]);
        }
    }
    if (!(low <= high)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    while (low < high) {
        const double middle = 0.5 * (low + high);
        if (middle <= low || middle >= high) {
            break;
        }
        if (below(middle) < 0.0) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return std::exp(0.5 * (low + high));
}

} // namespace tallorn::calibration
