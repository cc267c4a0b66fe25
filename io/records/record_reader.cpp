/*
 * Holds the list of readers and the steps that turn a header line into columns. readRecordHeader
 * picks the separator from the line, splits it and keeps the names as strings of their own. A
 * column is then an index into those names, and names.size() stands for no column, so a caller has
 * to compare with it before indexing.
 */
#include "io/records/record_reader.hpp"

#include "io/records/record_dates.hpp"
#include "io/records/record_numbers.hpp"

#include <algorithm>

namespace tallorn {

// The list is built at the first call and holds addresses only; the readers themselves belong to
// the functions that return them.
const std::vector<const RecordReader*>& recordReaders() {
    static const std::vector<const RecordReader*> readers = {
        &exchangeRecordReader(), &rdbRecordReader(), &delimitedRecordReader()};
    return readers;
}

std::string RecordHeader::listedNames() const {
    std::string listed;
    for (std::size_t i = 0; i < names.size(); ++i) {
        listed += (i == 0 ? "" : ", ") + inQuotes(names[i]);
    }
    return listed;
}

std::size_t RecordHeader::columnNamed(std::string_view name) const {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The order of the tests decides a mixed line: "date;flow,daily" is split at the comma, not the
// semicolon.
FieldSeparator separatorOf(std::string_view headerLine) {
    return headerLine.find(',') != std::string_view::npos    ? FieldSeparator::comma
           : headerLine.find('\t') != std::string_view::npos ? FieldSeparator::tab
           : headerLine.find(';') != std::string_view::npos  ? FieldSeparator::semicolon
                                                             : FieldSeparator::blanks;
}

RecordHeader readRecordHeader(const LineReader& lines) {
    RecordHeader header;
    const std::string_view line = lines.line();
    header.separator = separatorOf(line);
    std::vector<std::string_view> fields;
    splitFields(line, header.separator, fields);
    // The first ten characters are also tried alone, so a leading day is caught even when
    // parseMoment does not take the whole field.
    if (parseMoment(fields.front()) || calendarDay(fields.front().substr(0, 10))) {
        throw lines.refusal("the first line holds the date " + inQuotes(fields.front()) +
                            " where the header line of column names should be");
    }
    header.text = std::string(line);
    header.line = lines.number();
    header.names.assign(fields.begin(), fields.end());
    return header;
}

std::size_t codeColumn(const RecordHeader& header, std::size_t column,
                       const std::vector<std::string_view>& skip) {
    const std::vector<std::string>& names = header.names;
    const auto skipped = [&](const std::string& name) {
        return std::find(skip.begin(), skip.end(), name) != skip.end();
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != column && equalsIgnoringCase(names[i], "code")) {
            return i;
        }
    }
    // For the column "126877_00060_00003" this looks for "126877_00060_00003_cd", in exactly that
    // case; `skip` is consulted only in the last search, below.
    const std::size_t qualifier = header.columnNamed(names[column] + "_cd");
    if (qualifier != names.size()) {
        return qualifier;
    }
    std::size_t found = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // The length test leaves out a column named just "_cd".
        if (i != column && !skipped(name) && name.size() > 3 &&
            name.compare(name.size() - 3, 3, "_cd") == 0) {
            if (found != names.size()) {
                return names.size(); // two: neither is taken for the discharge's
            }
            found = i;
        }
    }
    return found;
}

} // namespace tallorn
