// The delimited table of a gauge's record: a header line of column names, then one reading a
// line with the date (and time) first. The header line sets the separator of every line: commas
// when it holds one, else tabs, else semicolons, else runs of blanks. Numbers take a decimal
// point, but a decimal comma in a record separated by semicolons, as European spreadsheets export
// it; the other mark in a discharge is refused, and so is a comma between two digits that splits
// a discharge in a comma-separated line. A value in double quotes is read without them.
#include "io/records/record_numbers.hpp"
#include "io/records/record_reader.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tallorn {

namespace {

// Whether a header name names a date or a time: "Date", "datetime", "Time", "timestamp".
bool namesADate(std::string_view name) {
    const std::string lower = lowerCase(name);
    return lower.rfind("date", 0) == 0 || lower.rfind("time", 0) == 0;
}

class DelimitedReader final : public RecordReader {
public:
    const char* name() const override { return "delimited"; }
    bool recognises(std::string_view, std::string_view) const override { return true; }
    void read(LineReader& lines, StepBuilder& rows) const override;
};

class DelimitedRead {
public:
    DelimitedRead(LineReader& lines, StepBuilder& rows) : lines_(lines), rows_(rows) {}

    void layOut(RecordHeader header);
    void readValue();

private:
    // The date (and time) of the line being read, a view that holds until the next line.
    std::string_view dateOf();

    LineReader& lines_;
    StepBuilder& rows_;
    RecordHeader header_;
    std::size_t column_ = 1;
    std::size_t codeColumn_ = 0;
    bool headerHasTime_ = false;
    std::vector<std::string_view> fields_; // of the line being read
    std::string joinedDate_;               // a date and a time of two blank-separated fields
};

void DelimitedRead::layOut(RecordHeader header) {
    header_ = std::move(header);
    std::vector<std::string>& names = header_.names;
    const FlowRecordOptions& options = rows_.options();
    if (header_.separator == FieldSeparator::blanks && names.size() > 2 &&
        equalsIgnoringCase(names[1], "time")) {
        // In a file of blank-separated fields, "Date Time Q" names the time apart from the date.
        names.erase(names.begin() + 1);
        headerHasTime_ = true;
    }
    if (!options.column.empty()) {
        column_ = header_.columnNamed(options.column);
        if (column_ == 0 && names.size() > 1) {
            // The dates stand first: a discharge column named first is a sign of swapped columns.
            std::string what = "the discharge column " + inQuotes(options.column) +
                               " is the first column, where a record holds its dates";
            for (std::size_t i = 1; i < names.size(); ++i) {
                if (namesADate(names[i])) {
                    what += "; the column " + inQuotes(names[i]) + " (column " +
                            std::to_string(i + 1) + ") looks like the date column";
                    break;
                }
            }
            rows_.refuseAt(header_.line, what + ": put the dates first");
        }
        if (column_ == names.size()) {
            rows_.refuseAt(header_.line, "no discharge column named " + inQuotes(options.column) +
                                             "; the header names " + header_.listedNames());
        }
    } else if (names.size() < 2) {
        rows_.refuseAt(header_.line, "the header line " + inQuotes(header_.text) +
                                         " names no discharge column after the date; the header "
                                         "names " +
                                         header_.listedNames());
    } else if (namesADate(names[1]) && !namesADate(names[0]) &&
               unitOfName(names[0]).unit.has_value()) {
        rows_.refuseAt(header_.line,
                       "the column " + inQuotes(names[1]) +
                           " (column 2) looks like the date column and " + inQuotes(names[0]) +
                           " (column 1) like the discharge: a record holds its dates in the "
                           "first column");
    }
    codeColumn_ = codeColumn(header_, column_, {});
    codeColumn_ = codeColumn_ == names.size() ? std::string::npos : codeColumn_;
    rows_.takeColumn(names[column_], header_.line, names[column_]);
}

std::string_view DelimitedRead::dateOf() {
    std::vector<std::string_view>& fields = fields_;
    // In a blank-separated file the time of day, when there is one, is the field after the
    // date: the two joined by one blank in a string kept for every line. Otherwise the date is
    // its field of the line, not copied.
    if (header_.separator == FieldSeparator::blanks && fields.size() > 1 && parseClock(fields[1])) {
        joinedDate_.assign(fields[0]);
        joinedDate_ += ' ';
        joinedDate_ += fields[1];
        fields.erase(fields.begin() + 1);
        return joinedDate_;
    }
    if (header_.separator == FieldSeparator::blanks && headerHasTime_ && fields.size() > 1) {
        rows_.refuse("the time " + inQuotes(fields[1]) +
                     " is not a time of day (hh:mm or hh:mm:ss)");
    }
    return fields[0];
}

void DelimitedRead::readValue() {
    const std::string_view line = lines_.line();
    std::vector<std::string_view>& fields = fields_;
    splitFields(line, header_.separator, fields);
    const std::string_view dateText = dateOf();
    const std::optional<Moment> moment = parseMoment(dateText);
    if (!moment) {
        std::string what = "the date " + inQuotes(dateText) +
                           " is not a date (YYYY-MM-DD, optionally followed by hh:mm or hh:mm:ss)";
        if (rows_.empty()) {
            what += "; the first column must hold the dates";
            for (std::size_t i = 1; i < fields.size(); ++i) {
                if (parseMoment(fields[i])) {
                    what += ", and the column " +
                            inQuotes(i < header_.names.size() ? header_.names[i] : "") +
                            " (column " + std::to_string(i + 1) +
                            ") looks like one: " + inQuotes(fields[i]);
                    break;
                }
            }
        }
        rows_.refuse(what);
    }
    const std::int64_t start = rows_.timeOf(*moment, dateText, std::nullopt);
    if (fields.size() <= column_) {
        rows_.refuse("no field for the discharge column " + inQuotes(rows_.column()) + " in " +
                     inQuotes(line));
    }
    // A decimal comma in a comma-separated line splits a number in two: "3,14" reads as the
    // fields "3" and "14", one more than the header names.
    if (header_.separator == FieldSeparator::comma && fields.size() > header_.names.size() &&
        column_ + 1 < fields.size() && !fields[column_].empty() && !fields[column_ + 1].empty() &&
        isDecimalNumber(fields[column_], '.') &&
        fields[column_ + 1].find_first_not_of("0123456789") == std::string_view::npos) {
        rows_.refuse(decimalCommaRefused(std::string(fields[column_]) + "," +
                                         std::string(fields[column_ + 1])) +
                     " (a comma separates the values of this file)");
    }
    const std::string_view code = codeColumn_ < fields.size() ? fields[codeColumn_] : "";
    rows_.add(start, fields[column_], header_.separator == FieldSeparator::semicolon, code);
}

void DelimitedReader::read(LineReader& lines, StepBuilder& rows) const {
    if (!lines.next()) {
        rows.refuseFile("holds no header line and no record");
    }
    DelimitedRead read(lines, rows);
    read.layOut(readRecordHeader(lines));
    while (lines.next()) {
        read.readValue();
    }
}

} // namespace

const RecordReader& delimitedRecordReader() {
    static const DelimitedReader reader;
    return reader;
}

} // namespace tallorn
