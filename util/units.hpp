#pragma once

#include <cstdint>

namespace tallorn {

// Seconds in a day, for time steps held as whole seconds.
inline constexpr std::int64_t secondsPerDay = 86400;

// The same as a double, for durations in days.
inline constexpr double secondsPerDayReal = 86400.0;

// The international foot (1959), exactly, and the cubic foot it makes, in metres.
inline constexpr double metresPerFoot = 0.3048;
inline constexpr double cubicMetresPerCubicFoot = metresPerFoot * metresPerFoot * metresPerFoot;

inline constexpr double kilogramsPerTonne = 1000.0;

} // namespace tallorn
