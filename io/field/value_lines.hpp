#pragma once

// The lines of values of the field files (a column header, then values separated by blanks, tabs
// or commas), read by the rules of LineReader (util/line_reader.hpp).

#include "util/error.hpp"
#include "util/line_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallorn {

// One line that holds values, split at its separators.
struct ValueLine {
    const LineReader& lines; // at the line
    std::string_view text;   // without the line end and the blanks around it
    std::vector<std::string_view> values;

    std::uint64_t number() const { return lines.number(); }
    Failure refusal(const std::string& what) const { return lines.refusal(what); }
};

// Hands each line of `lines` that holds values to `take`, after the header rule: the first line
// that is neither blank nor a comment is the column header and is skipped, unless its first value
// starts like a number (a digit, or a sign or a point followed by a digit); then the file has no
// header and that line is the first line of values. Values are separated by blanks, tabs or
// commas; on a line whose values are separated by blanks or tabs, a comma between two digits is a
// decimal comma and is refused.
void forEachValueLine(LineReader& lines, const std::function<void(const ValueLine&)>& take);
// The same, handing the column header, when there is one, to `header` first, with `lines` at it.
void forEachValueLine(LineReader& lines, const std::function<void(std::string_view)>& header,
                      const std::function<void(const ValueLine&)>& take);

// Refuses `line` unless it holds two values, naming the `columns` expected.
void expectTwoValues(const ValueLine& line, const char* columns);

// Value `i` of `line` as a finite double: the whole text (without the double quotes around it),
// a decimal point, an optional sign and exponent. Refusals name the `quantity` and quote the value.
double readNumber(const ValueLine& line, std::size_t i, const std::string& quantity);

} // namespace tallorn
