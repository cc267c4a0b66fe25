#pragma once

#include <cstdint>

namespace tallorn {

// Seconds in a day, for time steps held as whole seconds.
inline constexpr std::int64_t secondsPerDay = 86400;

// The same as a double, for durations in days.
inline constexpr double secondsPerDayReal = 86400.0;

} // namespace tallorn
