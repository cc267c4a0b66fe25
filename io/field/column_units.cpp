/*
 * Turns the name of a column into the unit its values are written in. A header line is cut into
 * names by columnNames; columnUnit then takes one name, lets statedUnit find the unit text in it,
 * and looks that text up in the list of the expected kind. The lists are constant tables that live
 * as long as the program, so the ColumnKind values and ColumnUnit references handed out here stay
 * valid after the calls. The first entry of each list is both the target of the conversion and the
 * default for a name without a unit, so its place matters.
 */
#include "io/field/column_units.hpp"

#include "util/units.hpp"

namespace tallorn {

namespace {

// Each entry converts by value * multiplier / divisor: 250 l/s becomes 250 * 1 / 1000 = 0.25 m3/s.
// Dividing by 1000 avoids a factor of 0.001, which a double cannot hold exactly.
constexpr std::array<ColumnUnit, 12> dischargeUnits = {{
    {"m3/s", "m3/s", 1.0, 1.0},
    {"m^3/s", "m3/s", 1.0, 1.0},
    {"m3s", "m3/s", 1.0, 1.0},
    {"m3_s", "m3/s", 1.0, 1.0},
    {"cms", "m3/s", 1.0, 1.0},
    {"cumecs", "m3/s", 1.0, 1.0},
    {"l/s", "l/s", 1.0, 1000.0},
    {"cfs", "cfs", cubicMetresPerCubicFoot, 1.0},
    {"ft3/s", "cfs", cubicMetresPerCubicFoot, 1.0},
    {"ft^3/s", "cfs", cubicMetresPerCubicFoot, 1.0},
    {"ft3_s", "cfs", cubicMetresPerCubicFoot, 1.0},
    {"ft³/s", "cfs", cubicMetresPerCubicFoot, 1.0},
}};
// Lengths: the elevation or stage of a gauging, in m.
constexpr std::array<ColumnUnit, 6> lengthUnits = {{
    {"m", "m", 1.0, 1.0},
    {"cm", "cm", 1.0, 100.0},
    {"mm", "mm", 1.0, 1000.0},
    {"um", "um", 1.0, 1e6},
    {"µm", "um", 1.0, 1e6},
    {"ft", "ft", metresPerFoot, 1.0},
}};
// Grain sizes, in mm.
constexpr std::array<ColumnUnit, 6> grainSizeUnits = {{
    {"mm", "mm", 1.0, 1.0},
    {"m", "m", 1000.0, 1.0},
    {"cm", "cm", 10.0, 1.0},
    {"um", "um", 1.0, 1000.0},
    {"µm", "um", 1.0, 1000.0},
    {"ft", "ft", metresPerFoot * 1000.0, 1.0},
}};
// The international avoirdupois pound (1959), exactly, in kg.
constexpr double kilogramsPerPound = 0.45359237;
// Here both factors can be at work: tonnes a day are multiplied up to kg, then divided by the
// seconds of a day. With kg/min only the divisor counts: 90 kg/min is 90 / 60 = 1.5 kg/s.
constexpr std::array<ColumnUnit, 8> loadUnits = {{
    {"kg/s", "kg/s", 1.0, 1.0},
    {"kg_s", "kg/s", 1.0, 1.0},
    {"g/s", "g/s", 1.0, 1000.0},
    {"t/d", "t/d", kilogramsPerTonne, secondsPerDayReal},
    {"t/day", "t/d", kilogramsPerTonne, secondsPerDayReal},
    {"t_per_day", "t/d", kilogramsPerTonne, secondsPerDayReal},
    {"kg/min", "kg/min", 1.0, 60.0},
    {"lb/s", "lb/s", kilogramsPerPound, 1.0},
}};

// Whether `written` is the unit `unit`, in any case of its letters: "CFS" is "cfs".
bool isSpellingOf(std::string_view written, const ColumnUnit& unit) {
    if (written.size() != unit.name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        // Only A to Z are lowered, and only in `written`, so the names in the lists must be in
        // lower case. The bytes of "³" and "µ" are compared as they are.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != unit.name[i]) {
            return false;
        }
    }
    return true;
}

// Searches the lists of all kinds, not just the expected one, so that "discharge_mm" is seen to
// state "mm" and columnUnit can refuse it by that name.
bool isUnitOfAnyColumn(std::string_view text) {
    for (const ColumnKind& kind :
         {ColumnKind("discharge", dischargeUnits), ColumnKind("length", lengthUnits),
          ColumnKind("grain size", grainSizeUnits), ColumnKind("bedload", loadUnits)}) {
        for (const ColumnUnit& unit : kind) {
            if (isSpellingOf(text, unit)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

ColumnKind dischargeColumn(const char* quantity) {
    return {quantity, dischargeUnits};
}

ColumnKind lengthColumn(const char* quantity) {
    return {quantity, lengthUnits};
}

ColumnKind grainSizeColumn(const char* quantity) {
    return {quantity, grainSizeUnits};
}

ColumnKind loadColumn(const char* quantity) {
    return {quantity, loadUnits};
}

std::optional<std::string> statedUnit(const std::string& name) {
    const std::size_t open = name.find_first_of("([");
    if (open != std::string::npos) {
        // Without a closing bracket the unit runs to the end of the name: "load[t/d" states "t/d"
        // too.
        const std::size_t close = name.find(name[open] == '(' ? ')' : ']', open + 1);
        const std::string_view inside = trimBlanks(std::string_view(name).substr(
            open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
        // Empty brackets, as in "q ()", count as no unit, so the column falls back to the first of
        // its kind.
        return inside.empty() ? std::nullopt : std::optional<std::string>(inside);
    }
    const std::size_t slash = name.find('/');
    if (slash != std::string::npos) {
        // Searches backwards from the slash: in "load_kg/s" it finds the '_' at 4 and the unit
        // starts at 5. A name such as "m3/s", with neither '_' nor blank before the slash, is a
        // unit as a whole.
        const std::size_t start = name.find_last_of("_ ", slash);
        return name.substr(start == std::string::npos ? 0 : start + 1);
    }
    const std::size_t first = name.find('_');
    if (first == std::string::npos || first + 1 == name.size()) {
        return std::nullopt;
    }
    // Going from left to right tries the longest ending first: "q_m3_s" gives "m3_s" before the
    // bare "s" is looked at.
    for (std::size_t at = first; at != std::string::npos; at = name.find('_', at + 1)) {
        if (isUnitOfAnyColumn(std::string_view(name).substr(at + 1))) {
            return name.substr(at + 1);
        }
    }
    // An ending that no list knows is still returned, so that columnUnit refuses it instead of
    // silently reading the column in the default unit.
    return name.substr(first + 1);
}

std::vector<std::string> columnNames(std::string_view header) {
    std::vector<std::string> names;
    if (header.find_first_of(",\t") != std::string_view::npos) {
        std::size_t begin = 0;
        // With `<=`, a header that ends in a separator gets one last, empty field; `begin` then
        // passes the size and the loop ends.
        while (begin <= header.size()) {
            std::size_t end = header.find_first_of(",\t", begin);
            if (end == std::string_view::npos) {
                end = header.size();
            }
            const std::string_view name = unquoted(trimBlanks(header.substr(begin, end - begin)));
            // Empty fields are dropped, so "q,,load" gives two names, and a name's index need not
            // be its field's position.
            if (!name.empty()) {
                names.emplace_back(name);
            }
            begin = end + 1;
        }
        return names;
    }
    std::vector<std::string_view> words;
    splitFields(header, FieldSeparator::blanks, words);
    for (const std::string_view word : words) {
        // "Q (m3/s) load [t/d]" thus gives two names, not four. A bracket at the very start has no
        // name to join and becomes one itself.
        if (!names.empty() && (word.front() == '(' || word.front() == '[')) {
            names.back() += ' ';
            names.back() += word;
        } else {
            names.emplace_back(unquoted(word));
        }
    }
    return names;
}

const ColumnUnit& columnUnit(const LineReader& lines, const std::string& name,
                             const ColumnKind& kind) {
    const std::optional<std::string> stated = statedUnit(name);
    if (!stated) {
        return *kind.begin();
    }
    for (const ColumnUnit& unit : kind) {
        if (isSpellingOf(*stated, unit)) {
            return unit;
        }
    }
    std::string taken;
    for (const ColumnUnit& unit : kind) {
        // Comparing addresses finds the last entry, which is why the loop must go by reference:
        // the lengths read "m, cm, mm, um, µm or ft".
        taken += (taken.empty()             ? ""
                  : &unit == kind.end() - 1 ? " or "
                                            : ", ") +
                 std::string(unit.name);
    }
    throw lines.refusal("the column " + inQuotes(name) + " states the unit " + inQuotes(*stated) +
                        ", not a unit of the " + kind.quantity + ": the " + kind.quantity +
                        " is read in " + taken + ", and a column named without a unit in " +
                        std::string(kind.begin()->shown));
}

} // namespace tallorn
