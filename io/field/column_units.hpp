#pragma once

// The units that the column names of the field files state, and how a value written in one
// becomes one in the unit the readers give. Shared by the readers of gaugings, bedload samples
// and the grain-size curve.

#include "util/line_reader.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallorn {

// A unit that a column name may state, and how a value written in it becomes one in the unit
// the readers give (the first of its list): value * multiplier / divisor.
struct ColumnUnit {
    std::string_view name;  // as a column name states it, in lower case (any case is taken)
    std::string_view shown; // as messages write it
    double multiplier;
    double divisor;
};

// What one column holds, and the units its name may state; the first is the unit the readers
// give and the one of a column named without a unit.
struct ColumnKind {
    const char* quantity; // "discharge", as messages name it
    const ColumnUnit* units;
    std::size_t count;

    template <std::size_t N>
    ColumnKind(const char* q, const std::array<ColumnUnit, N>& u)
        : quantity(q), units(u.data()), count(N) {}
    const ColumnUnit* begin() const { return units; }
    const ColumnUnit* end() const { return units + count; }
};

// The kinds of column: discharge (m3/s), length (m), grain size (mm), bedload (kg/s).
ColumnKind dischargeColumn(const char* quantity = "discharge");
ColumnKind lengthColumn(const char* quantity);
ColumnKind grainSizeColumn(const char* quantity);
ColumnKind loadColumn(const char* quantity = "bedload");

// The unit that a column name states, as written, or nothing:
// - the text in brackets: "q (m3/s)", "load[t/d]";
// - else, in a name with a '/', the word that holds it: "load_kg/s" states "kg/s";
// - else, in a name with an '_', the longest ending after an '_' that is a unit of some column
//   ("water_surface_m" states "m", "bedload_t_per_day" "t_per_day"), and when none is, all
//   after the first '_' ("q_l_s" states "l_s").
std::optional<std::string> statedUnit(const std::string& name);

// The names of the columns of a header line: where it holds a comma or a tab, the texts between
// them; otherwise the texts between blanks, a text that starts with a bracket joining the name
// before it ("Q (m3/s)").
std::vector<std::string> columnNames(std::string_view header);

// The unit of the column `name` (as written) of kind `kind`: the first of its units when the
// name states none. A unit the kind does not take is refused, naming the file, the line at which
// `lines` stands and the column.
const ColumnUnit& columnUnit(const LineReader& lines, const std::string& name,
                             const ColumnKind& kind);

} // namespace tallorn
