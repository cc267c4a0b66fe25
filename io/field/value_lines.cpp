/*
 * Splits the lines of a field file into values, hands them one at a time to a callback and turns
 * single values into finite doubles. The first line that the reader yields settles whether there
 * is a header; later lines go straight to splitting. A ValueLine lives for one call of `take`, and
 * its values are views, so a callback copies what it keeps.
 */
#include "io/field/value_lines.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tallorn {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A value that starts like a number: an optional sign, an optional point, then a digit.
bool startsLikeNumber(std::string_view value) {
    // "-.5" passes; "-", ".x" and an empty text do not.
    std::size_t i = 0;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        ++i;
    }
    if (i < value.size() && value[i] == '.') {
        ++i;
    }
    return i < value.size() && isDigit(value[i]);
}

} // namespace

void forEachValueLine(LineReader& lines, const std::function<void(const ValueLine&)>& take) {
    forEachValueLine(
        lines, [](std::string_view) {}, take);
}

void forEachValueLine(LineReader& lines, const std::function<void(std::string_view)>& header,
                      const std::function<void(const ValueLine&)>& take) {
    bool headerDecided = false;
    while (lines.next()) {
        const std::string_view text = trimBlanks(lines.line());
        if (!headerDecided) {
            // Set before the test, so that a second line of words is not taken for another header
            // but reaches `take`.
            headerDecided = true;
            if (!startsLikeNumber(text.substr(0, text.find_first_of(" \t,")))) {
                header(text);
                continue;
            }
        }
        ValueLine line{lines, text, {}};
        if (text.find_first_of(" \t") != std::string_view::npos) {
            // This split serves the comma check: "5,8 0,37" gives "5,8" and "0,37", whereas
            // splitting at commas too would hide the marks among four values.
            splitFields(text, FieldSeparator::blanks, line.values);
            for (const std::string_view token : line.values) {
                if (holdsDecimalMark(token, ',')) {
                    throw lines.refusal(decimalCommaRefused(token));
                }
            }
        }
        splitFields(text, FieldSeparator::blanksOrCommas, line.values);
        take(line);
    }
}

void expectTwoValues(const ValueLine& line, const char* columns) {
    if (line.values.size() != 2) {
        throw line.refusal(std::string("expected two values (") + columns + "), found " +
                           std::to_string(line.values.size()) + ": " + inQuotes(line.text));
    }
}

double readNumber(const ValueLine& line, std::size_t i, const std::string& quantity) {
    // A spreadsheet's quoted number reads as the number.
    const std::string_view value = unquoted(line.values[i]);
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    // The plus stays on "+-5", which from_chars then refuses; without it the text would read as
    // -5.
    if (begin != end && *begin == '+' && begin + 1 != end && begin[1] != '-') {
        ++begin; // from_chars takes no plus sign
    }
    double number = 0.0;
    const std::from_chars_result result = std::from_chars(begin, end, number);
    // "1e999" is reported here, "1e999x" below as unreadable.
    if (result.ec == std::errc::result_out_of_range && result.ptr == end) {
        throw line.refusal("the " + quantity + " is out of the range of a double: found " +
                           inQuotes(value));
    }
    if (result.ec != std::errc() || result.ptr != end) {
        throw line.refusal("cannot read the " + quantity + " as a number: found " +
                           inQuotes(value));
    }
    // from_chars accepts "inf" and "nan" without an error.
    if (!std::isfinite(number)) {
        throw line.refusal("the " + quantity + " is not a finite number: found " + inQuotes(value));
    }
    return number;
}

} // namespace tallorn
