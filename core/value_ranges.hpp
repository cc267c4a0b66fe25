#pragma once

// The ranges of the values that `tallorn` and the Python module take beyond what the release
// programs check: a value outside its range is not the river's (a Manning's n given for k, a
// calibration that ran away) and is refused with the range. The release programs keep their own
// checks and messages.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tallorn {

struct ValueRange {
    double low;
    double high;
    bool holds(double value) const { return value >= low && value <= high; }
};

// A Strickler coefficient: of the main channel (--k-main, k_main) and of either floodplain
// (kLeft, kRight), m^(1/3)/s. Manning's n of 0.005 to 1.
inline constexpr ValueRange stricklerRange{1.0, 200.0};
// A calibration's factor on the critical value of a formula.
inline constexpr ValueRange criticalFactorRange{0.05, 20.0};
// The exponent b of the samples' power law a Q^b.
inline constexpr ValueRange exponentRange{0.0, 20.0};
// The most a calibration may give at the survey's top discharge, kg/s: a rate that the scale,
// the smearing factor or a of the power law drive above it is not a river's bedload.
inline constexpr double largestCalibratedRate = 1e6;
// The least ratio of the largest to the smallest sampled discharge over which the exponent of
// the samples' power law is fitted: below it the exponent rests on the scatter of the loads, not
// on their rise with discharge, and the loads beyond the samples are refused.
inline constexpr double narrowestPowerLawSpan = 1.5;
// The most draws of a bootstrap.
inline constexpr std::size_t mostBootstrapDraws = 100000;

// "from 1 to 200 m^(1/3)/s": the range as the messages give it, `unit` after the numbers unless
// empty.
std::string rangeText(const ValueRange& range, const std::string& unit);
// Empty when `value` lies in `range`; else "the WHAT VALUE UNIT lies outside the range, from
// LOW to HIGH UNIT".
std::string outsideRange(const std::string& what, double value, const ValueRange& range,
                         const std::string& unit);

} // namespace tallorn
