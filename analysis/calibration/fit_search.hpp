#pragma once

#include <functional>

namespace tallorn {

// The most grid values searchGrid evaluates; a finer grid is refused.
inline constexpr double maxGridValues = 1e8;

// Fits one parameter by a search on a regular grid: the value in [low, high] with the smallest
// objective (a misfit, such as the RMS of water-surface residuals against a roughness).
//
// The candidates are low + i * step for i = 0, 1, ... below high, each computed from i rather
// than by repeated addition so that no rounding error builds up along the grid, and then high
// itself: both ends of the range are always candidates, and a last step shorter than `step`
// (by more than 1e-9 of a step) ends on high. Equal objectives go to the smaller value. A NaN
// objective is passed over.
//
// Refused with Failure(rejectedInput): a non-finite bound or step, a step that is not positive,
// high < low, more than maxGridValues candidates, and an objective that is NaN everywhere.
double searchGrid(double low, double high, double step,
                  const std::function<double(double)>& objective);

// The minimum of a one-parameter objective inside [low, high] by golden-section search, until
// the bracket is narrower than `tolerance`: the middle of the last bracket. The objective should
// fall and rise once inside the range; a NaN counts as larger than any number. Refused with
// Failure(rejectedInput) for non-finite bounds, high < low or a tolerance that is not positive.
double goldenSection(double low, double high, double tolerance,
                     const std::function<double(double)>& objective);

} // namespace tallorn
