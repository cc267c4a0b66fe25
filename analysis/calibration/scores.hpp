#pragma once

#include <cstddef>
#include <vector>

namespace tallorn {

// How well a bedload transport formula predicts measured bedload, in the measures usual for
// transport formulas: the share of samples predicted within a factor of 2 and of 10, and the
// geometric mean of predicted / measured (1 is unbiased, above 1 over-predicts).
//
// A prediction lies within a factor F of its measurement when both are positive and
// measured / F <= predicted <= F * measured. A zero on either side has no finite ratio, so:
// - a zero prediction is within no factor, stays out of the geometric mean, and is counted in
//   zeroPredictions (whatever the measurement);
// - a zero measurement is within no factor either, even against a zero prediction: a sampler
//   that caught nothing says the load lay below what it can catch, not that the two agree; it
//   also stays out of the geometric mean, and is counted in measuredZeros.
// The shares are of all samples, zeros included. With no sample the shares are NaN; with no
// pair of positive values the geometric mean is NaN.
struct FormulaScores {
    std::size_t samples;
    std::size_t zeroPredictions;
    std::size_t measuredZeros;
    double withinFactor2;      // share of the samples, 0 to 1
    double withinFactor10;     // share of the samples, 0 to 1
    double geometricMeanRatio; // of predicted / measured over the pairs of positive values
};

// `predicted` and `measured` are the transport rates (kg/s) of the same samples, in order; both
// must be finite and non-negative and of the same length, otherwise Failure(rejectedInput).
FormulaScores scoreFormula(const std::vector<double>& predicted,
                           const std::vector<double>& measured);

} // namespace tallorn
