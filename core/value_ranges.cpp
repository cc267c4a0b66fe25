/*
 * Both texts take their numbers from printedNumber and put the unit, when there is one, after a
 * space; outsideRange ends its message with what rangeText gives.
 */
#include "core/value_ranges.hpp"

#include "util/number_text.hpp"

namespace tallorn {

std::string rangeText(const ValueRange& range, const std::string& unit) {
    return "from " + printedNumber(range.low) + " to " + printedNumber(range.high) +
           (unit.empty() ? "" : " " + unit);
}

std::string outsideRange(const std::string& what, double value, const ValueRange& range,
                         const std::string& unit) {
    // Both limits count as inside; NaN fails both comparisons and so gets the message.
    if (range.holds(value)) {
        return {};
    }
    return "the " + what + " " + printedNumber(value) + (unit.empty() ? "" : " " + unit) +
           " lies outside the range, " + rangeText(range, unit);
}

} // namespace tallorn
