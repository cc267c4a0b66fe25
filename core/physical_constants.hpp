#pragma once

namespace tallorn {

// The physical constants of the hydraulics and the transport formulas, each defined here once.
inline constexpr double gravity = 9.81;           // acceleration of gravity, m/s2
inline constexpr double waterDensity = 1000.0;    // rho_w, kg/m3
inline constexpr double sedimentDensity = 2650.0; // rho_s of quartz grains, kg/m3
// (rho_s - rho_w) / rho_w = (2650 - 1000) / 1000, dimensionless.
inline constexpr double relativeSubmergedDensity = 1.65;

} // namespace tallorn
