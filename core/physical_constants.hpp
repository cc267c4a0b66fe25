#pragma once

namespace tallorn {

// Physical constants shared by the transport formulas. The sediment density of 2650 kg/m3 is
// folded into the leading constants of the formulas that use it.
inline constexpr double gravity = 9.81;                  // acceleration of gravity, m/s2
inline constexpr double relativeSubmergedDensity = 1.65; // (2650 - 1000) / 1000, dimensionless

} // namespace tallorn
