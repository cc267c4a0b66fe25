// The tab-separated rdb files of the U.S. Geological Survey: comment lines, a header that names
// agency_cd and site_no, a column-type line after it ("5s 15s 20d 14n"), which is skipped, then
// a reading a line. The date stands in the column datetime, the discharge in cubic feet per
// second in the column whose name holds the parameter code 00060 (of several, the daily mean,
// 00003), its qualifiers (the data code: A, P, e, joined by ':') in the column of that name and
// "_cd", the zone of each time in tz_cd (EST, EDT, ... HST, UTC), whose standard time the days
// count. A file is told by its header or by the type line after it.
#include "io/records/record_numbers.hpp"
#include "io/records/record_reader.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tallorn {

namespace {

// The time zones of the column tz_cd: the offset of each, and the zone of its standard time
// with that offset.
struct UsgsZone {
    std::string_view name;
    std::int64_t offset; // seconds east of UTC
    std::string_view standard;
    std::int64_t standardOffset;
};

constexpr std::int64_t hour = 3600;
constexpr UsgsZone usgsZones[] = {
    {"EST", -5 * hour, "EST", -5 * hour},   {"EDT", -4 * hour, "EST", -5 * hour},
    {"CST", -6 * hour, "CST", -6 * hour},   {"CDT", -5 * hour, "CST", -6 * hour},
    {"MST", -7 * hour, "MST", -7 * hour},   {"MDT", -6 * hour, "MST", -7 * hour},
    {"PST", -8 * hour, "PST", -8 * hour},   {"PDT", -7 * hour, "PST", -8 * hour},
    {"AKST", -9 * hour, "AKST", -9 * hour}, {"AKDT", -8 * hour, "AKST", -9 * hour},
    {"HST", -10 * hour, "HST", -10 * hour}, {"UTC", 0, "UTC", 0},
};

const UsgsZone* usgsZoneNamed(std::string_view name) {
    for (const UsgsZone& zone : usgsZones) {
        if (zone.name == name) {
            return &zone;
        }
    }
    return nullptr;
}

std::string usgsZoneNames() {
    std::string names;
    for (const UsgsZone& zone : usgsZones) {
        names += (names.empty() ? "" : ", ") + std::string(zone.name);
    }
    return names;
}

// Whether `field` is a column type of the type line: a width and s, d or n.
bool isColumnType(std::string_view field) {
    std::size_t digits = 0;
    while (digits < field.size() && isDigit(field[digits])) {
        ++digits;
    }
    return digits > 0 && digits + 1 == field.size() &&
           (field.back() == 's' || field.back() == 'd' || field.back() == 'n');
}

bool isTypeLine(const std::vector<std::string_view>& fields, std::size_t names) {
    return fields.size() == names && std::all_of(fields.begin(), fields.end(), isColumnType);
}

bool namesAgency(const std::vector<std::string_view>& names) {
    return std::find(names.begin(), names.end(), "agency_cd") != names.end() &&
           std::find(names.begin(), names.end(), "site_no") != names.end();
}

class RdbReader final : public RecordReader {
public:
    const char* name() const override { return "rdb"; }
    bool recognises(std::string_view firstBytes, std::string_view fileName) const override;
    void read(LineReader& lines, StepBuilder& rows) const override;
};

// The header and the line after it, in the first bytes of a file: the header names agency_cd
// and site_no, or the line after it is a type line.
bool RdbReader::recognises(std::string_view firstBytes, std::string_view) const {
    std::vector<std::string_view> header;
    std::vector<std::string_view> fields;
    FieldSeparator separator = FieldSeparator::tab;
    std::size_t begin = 0;
    while (begin < firstBytes.size()) {
        std::size_t end = firstBytes.find('\n', begin);
        if (end == std::string_view::npos) {
            end = firstBytes.size();
        }
        std::string_view line = firstBytes.substr(begin, end - begin);
        begin = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#') {
            continue;
        }
        if (header.empty()) {
            separator = separatorOf(line);
            splitFields(line, separator, header);
            if (namesAgency(header)) {
                return true;
            }
            continue;
        }
        splitFields(line, separator, fields);
        return isTypeLine(fields, header.size());
    }
    return false;
}

class RdbRead {
public:
    RdbRead(LineReader& lines, StepBuilder& rows) : lines_(lines), rows_(rows) {}

    void layOut(RecordHeader header);
    // Whether the line is the type line after the header.
    bool typeLine();
    void readValue();

private:
    std::size_t dischargeColumn() const;
    [[noreturn]] void refuseHeader(const std::string& what) const {
        rows_.refuseAt(header_.line, what);
    }

    LineReader& lines_;
    StepBuilder& rows_;
    RecordHeader header_;
    std::size_t column_ = 1;
    std::size_t dateColumn_ = 0;
    std::size_t zoneColumn_ = std::string::npos;
    std::size_t codeColumn_ = std::string::npos;
    std::vector<std::string_view> fields_; // of the line being read
};

void RdbRead::layOut(RecordHeader header) {
    header_ = std::move(header);
    const std::vector<std::string>& names = header_.names;
    dateColumn_ = header_.columnNamed("datetime");
    if (dateColumn_ == names.size()) {
        refuseHeader("a record of the U.S. Geological Survey without the column "
                     "\"datetime\"; the header names " +
                     header_.listedNames());
    }
    zoneColumn_ = header_.columnNamed("tz_cd");
    zoneColumn_ = zoneColumn_ == names.size() ? std::string::npos : zoneColumn_;
    const FlowRecordOptions& options = rows_.options();
    if (!options.column.empty()) {
        column_ = header_.columnNamed(options.column);
        if (column_ == names.size() || column_ == dateColumn_) {
            refuseHeader("no discharge column named " + inQuotes(options.column) +
                         "; the header names " + header_.listedNames());
        }
    } else {
        column_ = dischargeColumn();
    }
    codeColumn_ = codeColumn(header_, column_, {"agency_cd", "tz_cd"});
    codeColumn_ = codeColumn_ == names.size() ? std::string::npos : codeColumn_;
    rows_.takeColumn(names[column_], header_.line, names[column_]);
}

// The column of the discharge: the one whose name holds the parameter code 00060 (discharge,
// cubic feet per second), "126877_00060" or "126877_00060_00003", not its qualifier column
// "..._cd"; of several, the daily mean (statistic 00003).
std::size_t RdbRead::dischargeColumn() const {
    const std::vector<std::string>& names = header_.names;
    std::vector<std::size_t> found;
    std::vector<std::size_t> means;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const bool qualifier = name.size() >= 3 && name.compare(name.size() - 3, 3, "_cd") == 0;
        if (!qualifier && (name.find("_00060_") != std::string::npos ||
                           (name.size() >= 6 && name.compare(name.size() - 6, 6, "_00060") == 0))) {
            found.push_back(i);
            if (name.size() >= 6 && name.compare(name.size() - 6, 6, "_00003") == 0) {
                means.push_back(i);
            }
        }
    }
    if (found.size() == 1) {
        return found.front();
    }
    if (means.size() == 1) {
        return means.front();
    }
    refuseHeader(found.empty()
                     ? "no column of a record of the U.S. Geological Survey holds the discharge "
                       "(parameter code 00060); the header names " +
                           header_.listedNames()
                     : std::to_string(found.size()) +
                           " columns hold the discharge (parameter code 00060); name one with "
                           "--column; the header names " +
                           header_.listedNames());
}

bool RdbRead::typeLine() {
    splitFields(lines_.line(), header_.separator, fields_);
    return isTypeLine(fields_, header_.names.size());
}

void RdbRead::readValue() {
    const std::string_view line = lines_.line();
    std::vector<std::string_view>& fields = fields_;
    splitFields(line, header_.separator, fields);
    if (fields.size() <= dateColumn_) {
        rows_.refuse("no field for the date column \"datetime\" in " + inQuotes(line));
    }
    std::string dateText(fields[dateColumn_]);
    std::optional<Moment> moment = parseMoment(dateText);
    if (!moment) {
        rows_.refuse("the date " + inQuotes(dateText) +
                     " is not a date (YYYY-MM-DD, optionally followed by hh:mm or hh:mm:ss)");
    }
    std::optional<ReadingZone> zone;
    if (zoneColumn_ != std::string::npos) {
        // The zone of each time in the column tz_cd.
        const std::string_view name = fields.size() > zoneColumn_ ? fields[zoneColumn_] : "";
        const UsgsZone* named = usgsZoneNamed(name);
        if (named == nullptr) {
            rows_.refuse("the time zone " + inQuotes(name) + " of " + inQuotes(dateText) +
                         " in the column tz_cd is none of " + usgsZoneNames());
        }
        if (moment->offset) {
            rows_.refuse("the date " + inQuotes(dateText) +
                         " names its UTC offset where the column tz_cd names its zone");
        }
        zone = ReadingZone{named->offset, named->standardOffset, named->standard, ' '};
        dateText += ' ';
        dateText += name;
    }
    const std::int64_t start = rows_.timeOf(*moment, dateText, zone);
    if (fields.size() <= column_) {
        rows_.refuse("no field for the discharge column " + inQuotes(rows_.column()) + " in " +
                     inQuotes(line));
    }
    const std::string_view code = codeColumn_ < fields.size() ? fields[codeColumn_] : "";
    rows_.add(start, fields[column_], header_.separator == FieldSeparator::semicolon, code);
}

void RdbReader::read(LineReader& lines, StepBuilder& rows) const {
    if (!lines.next()) {
        rows.refuseFile("holds no header line and no record");
    }
    RdbRead read(lines, rows);
    read.layOut(readRecordHeader(lines));
    if (!lines.next()) {
        return;
    }
    if (!read.typeLine()) {
        read.readValue();
    }
    while (lines.next()) {
        read.readValue();
    }
}

} // namespace

const RecordReader& rdbRecordReader() {
    static const RdbReader reader;
    return reader;
}

} // namespace tallorn
