/*
 * LineReader pulls lines from a stream it does not own, counts them and passes on those that hold
 * values; the free functions then cut such a line into fields or describe what is wrong with it.
 * Fields and trimmed texts are views into the caller's text, so they are valid only as long as
 * that text is unchanged.
 */
#include "util/line_reader.hpp"

#include <algorithm>
#include <utility>

namespace tallorn {

namespace {

constexpr std::string_view blanksAndTabs = " \t";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

LineReader::LineReader(std::istream& in, std::string fileName)
    : in_(in), fileName_(std::move(fileName)) {}

bool LineReader::next() {
    while (std::getline(in_, line_)) {
        ++number_;
        if (!line_.empty() && line_.back() == '\r') {
            line_.pop_back();
        }
        // One CR has been removed as part of the line end. CR is searched for here as well, so
        // that a line left with further CRs still counts as blank.
        const auto first = line_.find_first_not_of(" \t\r");
        if (first != std::string::npos && line_[first] != '#') {
            return true;
        }
    }
    // getline stops both at the end of the file and on a read error; bad() tells them apart, so a
    // broken read is not taken for a complete file.
    if (in_.bad()) {
        throw Failure(FailureKind::rejectedInput,
                      fileName_ + ": cannot be read past line " + std::to_string(number_));
    }
    return false;
}

Failure LineReader::refusalAt(std::uint64_t line, const std::string& what) const {
    return {FailureKind::rejectedInput, fileName_ + ", line " + std::to_string(line) + ": " + what};
}

void splitFields(std::string_view line, FieldSeparator separator,
                 std::vector<std::string_view>& fields) {
    fields.clear();
    if (separator == FieldSeparator::blanks || separator == FieldSeparator::blanksOrCommas) {
        const std::string_view runs =
            separator == FieldSeparator::blanks ? blanksAndTabs : std::string_view(" \t,");
        // For ",5.8, ,101.25," the fields span 1 to 4 and 7 to 13. A last field with no separator
        // after it ends at line.size(), where the next search finds nothing and ends the loop.
        for (auto begin = line.find_first_not_of(runs); begin != std::string_view::npos;
             begin = line.find_first_not_of(runs, begin)) {
            const auto end = std::min(line.find_first_of(runs, begin), line.size());
            fields.push_back(line.substr(begin, end - begin));
            begin = end;
        }
        return;
    }
    const char mark = separator == FieldSeparator::comma ? ','
                      : separator == FieldSeparator::tab ? '\t'
                                                         : ';';
    for (std::size_t begin = 0;;) {
        const auto end = line.find(mark, begin);
        // The field is stored before the end is tested, so a line without the mark gives one field
        // and a mark at the very end gives a last, empty one.
        fields.push_back(trimBlanks(line.substr(begin, end - begin)));
        if (end == std::string_view::npos) {
            return;
        }
        begin = end + 1;
    }
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(blanksAndTabs);
    if (first == std::string_view::npos) {
        return text.substr(text.size());
    }
    // In " \t5 8\t " the first kept character is at 2 and the last at 4, so the length is 4 + 1 -
    // 2 = 3.
    return text.substr(first, text.find_last_not_of(blanksAndTabs) + 1 - first);
}

bool holdsDecimalMark(std::string_view text, char mark) {
    // The bounds give each tested character a neighbour on both sides. Writing i + 1 < size()
    // avoids size() - 1, which would wrap around for an empty text.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == mark && isDigit(text[i - 1]) && isDigit(text[i + 1])) {
            return true;
        }
    }
    return false;
}

std::string decimalCommaRefused(std::string_view value) {
    return "decimal comma in " + inQuotes(value) + ": write numbers with a decimal point";
}

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace tallorn
