#pragma once

#include <cstddef>
#include <vector>

namespace tallorn {

// How far computed water surfaces lie from the gauged ones, residual = computed - measured (m).
struct ResidualStatistics {
    std::size_t count;
    double bias;    // mean residual, m: positive when the computed surface lies too high
    double rms;     // root of the mean squared residual, m
    double largest; // the residual of largest magnitude, with its sign, m (the first of equals)
};

// `computed` and `measured` are water-surface elevations (m) of the same gaugings, in order; both
// must be finite and of the same length, otherwise Failure(rejectedInput). With no gauging every
// statistic is NaN.
ResidualStatistics waterSurfaceResiduals(const std::vector<double>& computed,
                                         const std::vector<double>& measured);

} // namespace tallorn
