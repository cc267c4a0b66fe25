/*
 * Reads a discharge unit out of a column name and gives the factor that brings its values to m3/s.
 * StepBuilder::takeColumn calls unitOfName first, settles the result against the unit option, and
 * only then asks for the factor, which discharge applies to each value.
 */
#include "io/records/record_units.hpp"

#include "io/records/record_numbers.hpp"
#include "util/units.hpp"

namespace tallorn {

NamedUnit unitOfName(std::string_view name) {
    const std::string lower = lowerCase(name);
    bool feet = false;
    bool metres = false;
    bool litres = false;
    std::string stated;
    std::size_t begin = 0;
    // The bound includes lower.size(), so an empty last part is still looked at; the step past
    // `end` then finishes the loop.
    while (begin <= lower.size()) {
        auto end = lower.find_first_of("_()[] \t", begin);
        if (end == std::string::npos) {
            end = lower.size();
        }
        const std::string_view part = std::string_view(lower).substr(begin, end - begin);
        // 00060 is the Geological Survey's parameter code of the discharge in cubic feet per
        // second: "126877_00060_00003".
        const bool isFeet = part == "cfs" || part == "ft3/s" || part == "ft^3/s" ||
                            part == "ft³/s" || part == "00060";
        const bool isMetres = part == "m3/s" || part == "m^3/s" || part == "m³/s" ||
                              part == "m3s" || part == "cms" || part == "cumecs";
        const bool isLitres = part == "l/s";
        feet = feet || isFeet;
        metres = metres || isMetres;
        litres = litres || isLitres;
        // A word with a '/' that is none of these is a unit all the same: "gal/min".
        if (!isFeet && !isMetres && !isLitres && part.find('/') != std::string_view::npos &&
            stated.empty()) {
            // Cut from `name` rather than `lower`, so a message shows the unit as the file writes
            // it; the first such word is kept.
            stated = std::string(name.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    // Flags count units, not words: "Q_cfs (ft3/s)" sums to 1 and is feet, while "cfs_m3s" sums to
    // 2 and names none.
    if (static_cast<int>(feet) + static_cast<int>(metres) + static_cast<int>(litres) != 1) {
        return {std::nullopt, stated};
    }
    return {feet     ? DischargeUnit::cubicFeetPerSecond
            : litres ? DischargeUnit::litresPerSecond
                     : DischargeUnit::cubicMetresPerSecond,
            {}};
}

const char* unitName(DischargeUnit unit) {
    switch (unit) {
    case DischargeUnit::cubicFeetPerSecond:
        return "cfs";
    case DischargeUnit::litresPerSecond:
        return "l/s";
    default:
        return "m3/s";
    }
}

DischargeFactor toCubicMetresPerSecond(DischargeUnit unit) {
    switch (unit) {
    case DischargeUnit::cubicFeetPerSecond:
        return {cubicMetresPerCubicFoot, 1.0};
    case DischargeUnit::litresPerSecond:
        return {1.0, 1000.0};
    // fromColumnName would also land here with a factor of one, so it must be resolved to a real
    // unit before the call.
    default:
        return {1.0, 1.0};
    }
}

const char* dischargeUnitList() {
    return "m3/s (m^3/s, m3s, cms, cumecs), l/s, cfs (ft3/s, ft^3/s)";
}

} // namespace tallorn
