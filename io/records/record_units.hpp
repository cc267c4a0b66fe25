#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallorn {

// The unit of the discharge column of a gauge's record. `fromColumnName` reads it from the
// column's header name (Disch_cfs, Q (m3/s)) and refuses a name that does not say it.
enum class DischargeUnit {
    fromColumnName,
    cubicMetresPerSecond,
    cubicFeetPerSecond,
    litresPerSecond,
};

// What a column name says of its unit.
struct NamedUnit {
    std::optional<DischargeUnit> unit; // the unit it names, when exactly one
    std::string stated; // a unit written in brackets or with a '/' that is no unit of discharge
};

// The unit a column name states as one of its word parts (Disch_cfs, Q (m3/s), Q[cms],
// discharge_m3s, Q (m³/s), Q_cumecs, Q (l/s)); nothing when it states none, or two.
NamedUnit unitOfName(std::string_view name);

// The unit as messages and --units name it: "m3/s", "cfs", "l/s".
const char* unitName(DischargeUnit unit);

// How a discharge in a unit becomes one in m3/s: value * multiplier / divisor (a divisor of 1000
// for l/s, since 0.001 is no double).
struct DischargeFactor {
    double multiplier = 1.0;
    double divisor = 1.0;
};
DischargeFactor toCubicMetresPerSecond(DischargeUnit unit);

// The units of discharge a record's column may name, for a refusal: "m3/s, cumecs, ...".
const char* dischargeUnitList();

} // namespace tallorn
