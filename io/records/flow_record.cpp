#include "io/records/flow_record.hpp"

#include "util/error.hpp"
#include "util/line_reader.hpp"
#include "util/units.hpp"

#include <date/date.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallorn {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of `count` digits at `text[at]`, or nothing when one of them is not a digit.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(text[i])) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Seconds since 1970-01-01 of "YYYY-MM-DD" alone, when it is a calendar date.
std::optional<std::int64_t> calendarDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const auto year = digitsAt(text, 0, 4);
    const auto month = digitsAt(text, 5, 2);
    const auto day = digitsAt(text, 8, 2);
    if (!year || !month || !day) {
        return std::nullopt;
    }
    const date::year_month_day ymd{date::year{*year}, date::month{static_cast<unsigned>(*month)},
                                   date::day{static_cast<unsigned>(*day)}};
    if (!ymd.ok()) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(date::sys_days{ymd}.time_since_epoch().count()) *
           secondsPerDay;
}

// Seconds since midnight of "hh:mm" or "hh:mm:ss".
std::optional<std::int64_t> timeOfDay(std::string_view text) {
    if ((text.size() != 5 && text.size() != 8) || text[2] != ':') {
        return std::nullopt;
    }
    const auto hours = digitsAt(text, 0, 2);
    const auto minutes = digitsAt(text, 3, 2);
    std::optional<int> seconds = 0;
    if (text.size() == 8) {
        seconds = text[5] == ':' ? digitsAt(text, 6, 2) : std::nullopt;
    }
    if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59) {
        return std::nullopt;
    }
    return *hours * 3600 + *minutes * 60 + *seconds;
}

// Seconds east of UTC of "Z", "+hh:mm" or "-hh:mm", hours to 14.
std::optional<std::int64_t> utcOffset(std::string_view text) {
    if (text == "Z") {
        return 0;
    }
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') {
        return std::nullopt;
    }
    const auto hours = digitsAt(text, 1, 2);
    const auto minutes = digitsAt(text, 4, 2);
    if (!hours || !minutes || *hours > 14 || *minutes > 59) {
        return std::nullopt;
    }
    const std::int64_t seconds = *hours * 3600 + *minutes * 60;
    return text[0] == '-' ? -seconds : seconds;
}

struct Clock {
    std::int64_t seconds = 0;           // since midnight
    std::optional<std::int64_t> offset; // seconds east of UTC, when named
    std::string_view offsetText;        // as written: "Z", "-06:00"
};

// "hh:mm" or "hh:mm:ss", alone or followed by a UTC offset: "01:30-06:00", "06:00Z".
std::optional<Clock> parseClock(std::string_view text) {
    const std::size_t length = text.size() >= 8 && text[5] == ':' ? 8 : 5;
    const auto time = timeOfDay(text.substr(0, length));
    if (!time) {
        return std::nullopt;
    }
    if (text.size() == length) {
        return Clock{*time, std::nullopt, {}};
    }
    const auto offset = utcOffset(text.substr(length));
    if (!offset) {
        return std::nullopt;
    }
    return Clock{*time, offset, text.substr(length)};
}

struct Moment {
    std::int64_t seconds = 0; // civil time as written
    bool hasTime = false;
    std::optional<std::int64_t> offset; // seconds east of UTC, when named
    std::string_view offsetText;
};

// "YYYY-MM-DD", "YYYY-MM-DD hh:mm[:ss]" or "YYYY-MM-DDThh:mm[:ss]", the time followed by a UTC
// offset or not: "2014-11-02T01:30-06:00", "2014-11-02T07:30Z".
std::optional<Moment> parseMoment(std::string_view text) {
    const auto day = calendarDay(text.substr(0, 10));
    if (!day) {
        return std::nullopt;
    }
    if (text.size() == 10) {
        return Moment{*day, false, std::nullopt, {}};
    }
    if (text[10] != ' ' && text[10] != 'T') {
        return std::nullopt;
    }
    const auto clock = parseClock(text.substr(11));
    if (!clock) {
        return std::nullopt;
    }
    return Moment{*day + clock->seconds, true, clock->offset, clock->offsetText};
}

// A time of the record's local standard time with its offset or zone, as a gap of missing time
// is dated in a record whose dates name it: "2014-11-03T00:00-06:00", "2014-11-03 00:00 MST".
std::string dateWithZone(std::int64_t seconds, char separator, const std::string& zone) {
    std::string text = formatDate(seconds);
    const auto blank = text.find(' ');
    if (blank == std::string::npos) {
        text += "T00:00";
    } else {
        text[blank] = 'T';
    }
    if (separator == ' ') {
        text[text.find('T')] = ' ';
        text += ' ';
    }
    return text + zone;
}

// The time zones of the column tz_cd of the U.S. Geological Survey's records: the offset of
// each, and the zone of its standard time with that offset.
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

// Whether `field` is a column type of the Geological Survey's type line: a width and s, d or n.
bool isNwisColumnType(std::string_view field) {
    std::size_t digits = 0;
    while (digits < field.size() && isDigit(field[digits])) {
        ++digits;
    }
    return digits > 0 && digits + 1 == field.size() &&
           (field.back() == 's' || field.back() == 'd' || field.back() == 'n');
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// The unit a column name states as one of its word parts (Disch_cfs, Q (m3/s), Q[cms],
// discharge_m3s, Q (m³/s), Q_cumecs); nothing when it states none, or both.
std::optional<DischargeUnit> unitOfName(std::string_view name) {
    const std::string lower = lowerCase(name);
    bool feet = false;
    bool metres = false;
    std::size_t begin = 0;
    while (begin <= lower.size()) {
        auto end = lower.find_first_of("_()[] \t", begin);
        if (end == std::string::npos) {
            end = lower.size();
        }
        const std::string_view part = std::string_view(lower).substr(begin, end - begin);
        // 00060 is the Geological Survey's parameter code of the discharge in cubic feet per
        // second: "126877_00060_00003".
        feet = feet || part == "cfs" || part == "ft3/s" || part == "ft^3/s" || part == "ft³/s" ||
               part == "00060";
        metres = metres || part == "m3/s" || part == "m^3/s" || part == "m³/s" || part == "m3s" ||
                 part == "cms" || part == "cumecs";
        begin = end + 1;
    }
    if (feet == metres) {
        return std::nullopt;
    }
    return feet ? DischargeUnit::cubicFeetPerSecond : DischargeUnit::cubicMetresPerSecond;
}

// The unit as --units names it.
const char* unitName(DischargeUnit unit) {
    return unit == DischargeUnit::cubicFeetPerSecond ? "cfs" : "m3/s";
}

// Whether `text` as a whole is a decimal number: sign, digits with at most one decimal mark
// (`point`, the point or the comma), exponent.
bool isDecimalNumber(std::string_view text, char point) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == point) {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    return i == text.size();
}

// Whether `text` equals the lower-case `word` in any case.
bool equalsIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

bool namesInfinity(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        text.remove_prefix(1);
    }
    return equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity");
}

// The most common interval between two values, the shortest of those equally common.
std::int64_t mostCommonInterval(const std::vector<FlowStep>& values) {
    // A gauge keeps its step: an interval that holds throughout needs no sorting.
    const std::int64_t first = values[1].start - values[0].start;
    bool one = true;
    for (std::size_t i = 2; i < values.size() && one; ++i) {
        one = values[i].start - values[i - 1].start == first;
    }
    if (one) {
        return first;
    }
    std::vector<std::int64_t> intervals;
    intervals.reserve(values.size() - 1);
    for (std::size_t i = 1; i < values.size(); ++i) {
        intervals.push_back(values[i].start - values[i - 1].start);
    }
    std::sort(intervals.begin(), intervals.end());
    std::int64_t best = intervals.front();
    std::size_t bestCount = 0;
    for (std::size_t i = 0; i < intervals.size();) {
        std::size_t j = i;
        while (j < intervals.size() && intervals[j] == intervals[i]) {
            ++j;
        }
        if (j - i > bestCount) {
            best = intervals[i];
            bestCount = j - i;
        }
        i = j;
    }
    return best;
}

// A time in days, hours, minutes and seconds: "1 d", "6 h", "58 d 12 h", "1 h 30 min".
std::string durationText(std::int64_t seconds) {
    std::string text;
    const std::pair<std::int64_t, const char*> units[] = {
        {secondsPerDay, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}};
    for (const auto& [length, name] : units) {
        if (seconds >= length) {
            text += (text.empty() ? "" : " ") + std::to_string(seconds / length) + " " + name;
            seconds %= length;
        }
    }
    return text;
}

class Reader {
public:
    Reader(const LineReader& lines, const FlowRecordOptions& options)
        : lines_(lines), options_(options) {}

    // Room for the values of a file of `bytes` bytes, at once: a line of a daily record takes 11
    // bytes or more, and room not filled costs no memory. Grown by doubling, the values of the
    // 50-year record are moved to fresh pages four times over, which takes 1.5 ms more.
    void reserveFor(std::size_t bytes) {
        values_.reserve(std::min(bytes / 11 + 1, options_.maxSteps));
    }

    // Reads the line the line reader stands at: the header line first, then one value a line.
    void readLine();
    // The record of the lines read.
    FlowRecord finish();

private:
    [[noreturn]] void refuse(const std::string& what) const { throw lines_.refusal(what); }
    [[noreturn]] void refuseFile(const std::string& what) const {
        throw Failure(FailureKind::rejectedInput, lines_.fileName() + ": " + what);
    }

    [[noreturn]] void refuseHeader(const std::string& what) const {
        throw lines_.refusalAt(headerLine_, what);
    }

    void readHeader(std::string_view line);
    // The columns of the header line: of a record of the U.S. Geological Survey (`nwis`) or of
    // the date first.
    void layOut(bool nwis);
    std::size_t nwisDischargeColumn() const;
    void takeUnit();
    // The header names, quoted, for a refusal.
    std::string listedNames() const;
    // The date and time of a line, its text as written and its zone; refused when it is none.
    Moment momentOf(std::string& dateText, const UsgsZone*& zone);
    void readValue(std::string_view line);
    double dischargeOf(std::string_view field);
    void buildSteps();
    // The date of value `i` as written, or as formatDate writes it when it names no offset.
    std::string valueDate(std::size_t i) const {
        return zoned_ ? texts_[i] : formatDate(values_[i].start);
    }

    const LineReader& lines_;
    const FlowRecordOptions& options_;
    FieldSeparator separator_ = FieldSeparator::comma;
    std::size_t column_ = 1;
    std::size_t dateColumn_ = 0;
    std::size_t zoneColumn_ = std::string::npos; // tz_cd of a record of the Geological Survey
    double toCubicMetres_ = 1.0;
    bool headerHasTime_ = false;
    bool header_ = false; // the header line has been read
    // The header line and its names, kept until the line after it tells whether it is the header
    // of a record of the Geological Survey: its type line follows.
    std::string headerText_;
    std::vector<std::string> names_;
    std::uint64_t headerLine_ = 0;
    bool laidOut_ = false;      // the columns are known
    bool typeLineNext_ = false; // a type line may follow the header of a Survey record
    bool nwis_ = false;         // a record of the Geological Survey
    bool anyTime_ = false;      // a value carries a time of day
    // The values in the order read, with their durations still 0.
    std::vector<FlowStep> values_;
    bool zoned_ = false;              // the dates name their UTC offset
    std::int64_t standardOffset_ = 0; // seconds east of UTC of the record's local standard time
    std::string zoneText_;            // that offset as the file writes it
    char zoneSeparator_ = 'T';        // between the time and zoneText_ in a gap's date
    std::vector<std::string> texts_;  // the dates as written, when they name their offset
    std::string previousDate_;        // the date of the last value as written
    std::vector<std::string_view> fields_; // of the line being read
    FlowRecord record_;
};

void Reader::readLine() {
    if (!header_) {
        readHeader(lines_.line());
        header_ = true;
        return;
    }
    if (!laidOut_ || typeLineNext_) {
        // The type line of a record of the Geological Survey ("5s 15s 20d 14n 10s") follows its
        // header, and tells it by itself.
        splitFields(lines_.line(), separator_, fields_);
        const bool typeLine = fields_.size() == names_.size() &&
                              std::all_of(fields_.begin(), fields_.end(), isNwisColumnType);
        typeLineNext_ = false;
        if (!laidOut_) {
            layOut(typeLine);
        }
        if (typeLine) {
            return;
        }
    }
    readValue(lines_.line());
}

void Reader::readHeader(std::string_view line) {
    separator_ = line.find(',') != std::string_view::npos    ? FieldSeparator::comma
                 : line.find('\t') != std::string_view::npos ? FieldSeparator::tab
                 : line.find(';') != std::string_view::npos  ? FieldSeparator::semicolon
                                                             : FieldSeparator::blanks;
    splitFields(line, separator_, fields_);
    if (parseMoment(fields_.front()) || calendarDay(fields_.front().substr(0, 10))) {
        refuse("the first line holds the date " + inQuotes(fields_.front()) +
               " where the header line of column names should be");
    }
    headerText_ = std::string(line);
    headerLine_ = lines_.number();
    names_.assign(fields_.begin(), fields_.end());
    const auto named = [&](std::string_view name) {
        return std::find(names_.begin(), names_.end(), name) != names_.end();
    };
    if (named("agency_cd") && named("site_no")) {
        layOut(true);
        typeLineNext_ = true;
    }
}

std::string Reader::listedNames() const {
    std::string listed;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        listed += (i == 0 ? "" : ", ") + inQuotes(names_[i]);
    }
    return listed;
}

void Reader::layOut(bool nwis) {
    laidOut_ = true;
    nwis_ = nwis;
    std::vector<std::string>& names = names_;
    const auto columnNamed = [&](std::string_view name) {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) -
                                        names.begin());
    };
    if (nwis) {
        dateColumn_ = columnNamed("datetime");
        if (dateColumn_ == names.size()) {
            refuseHeader("a record of the U.S. Geological Survey without the column "
                         "\"datetime\"; the header names " +
                         listedNames());
        }
        zoneColumn_ = columnNamed("tz_cd");
        zoneColumn_ = zoneColumn_ == names.size() ? std::string::npos : zoneColumn_;
    } else if (separator_ == FieldSeparator::blanks && names.size() > 2 &&
               equalsIgnoringCase(names[1], "time")) {
        // In a file of blank-separated fields, "Date Time Q" names the time apart from the date.
        names.erase(names.begin() + 1);
        headerHasTime_ = true;
    }
    if (!options_.column.empty()) {
        column_ = columnNamed(options_.column);
        if (column_ == names.size() || column_ == dateColumn_) {
            refuseHeader("no discharge column named " + inQuotes(options_.column) +
                         "; the header names " + listedNames());
        }
    } else if (nwis) {
        column_ = nwisDischargeColumn();
    } else if (names.size() < 2) {
        refuseHeader("the header line " + inQuotes(headerText_) +
                     " names no discharge column after the date; the header names " +
                     listedNames());
    }
    record_.column = names[column_];
    takeUnit();
}

// The column of the discharge in a record of the Geological Survey: the one whose name holds the
// parameter code 00060 (discharge, cubic feet per second), "126877_00060" or
// "126877_00060_00003", not its qualifier column "..._cd"; of several, the daily mean
// (statistic 00003).
std::size_t Reader::nwisDischargeColumn() const {
    std::vector<std::size_t> found;
    std::vector<std::size_t> means;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string& name = names_[i];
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
                           listedNames()
                     : std::to_string(found.size()) +
                           " columns hold the discharge (parameter code 00060); name one with "
                           "--column; the header names " +
                           listedNames());
}

void Reader::takeUnit() {
    DischargeUnit unit = options_.unit;
    const auto named = unitOfName(record_.column);
    if (unit == DischargeUnit::fromColumnName) {
        if (!named) {
            refuseHeader("the discharge column " + inQuotes(record_.column) +
                         " does not name its unit; give --units m3/s or --units cfs");
        }
        unit = *named;
    } else if (named && *named != unit) {
        refuseHeader("the discharge column " + inQuotes(record_.column) + " names its unit as " +
                     unitName(*named) + ", but --units gives " + unitName(unit));
    }
    record_.unit = unit;
    toCubicMetres_ = unit == DischargeUnit::cubicFeetPerSecond ? cubicMetresPerCubicFoot : 1.0;
}

double Reader::dischargeOf(std::string_view field) {
    if (namesInfinity(field)) {
        refuse("the discharge " + inQuotes(field) + " is not a finite number");
    }
    // A record separated by semicolons, as European spreadsheets export it, writes its numbers
    // with a decimal comma; every other record with a decimal point.
    const bool commaFile = separator_ == FieldSeparator::semicolon;
    const char point = commaFile ? ',' : '.';
    const char otherPoint = commaFile ? '.' : ',';
    if (holdsDecimalMark(field, otherPoint) ||
        (field.find(otherPoint) != std::string_view::npos && isDecimalNumber(field, otherPoint))) {
        refuse(commaFile ? "decimal point in " + inQuotes(field) +
                               ": a record separated by semicolons writes numbers with a "
                               "decimal comma"
                         : decimalCommaRefused(field));
    }
    if (!isDecimalNumber(field, point)) {
        ++record_.gapValues;
        return std::numeric_limits<double>::quiet_NaN();
    }
    std::string number(field.front() == '+' ? field.substr(1) : field); // from_chars takes no +
    std::replace(number.begin(), number.end(), ',', '.');
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too small to represent reads as no flow; too large is a fault of the file.
        const auto exponent = number.find_first_of("eE");
        if (exponent == std::string::npos || number[exponent + 1] != '-') {
            refuse("the discharge " + inQuotes(field) + " is not a finite number");
        }
        value = 0.0;
    } else if (error != std::errc() || end != number.data() + number.size()) {
        refuse("the discharge " + inQuotes(field) + " is not a number");
    }
    if (value < 0.0) {
        refuse("the discharge " + inQuotes(field) + " is negative");
    }
    const double converted = (value + 0.0) * toCubicMetres_;
    if (!std::isfinite(converted)) {
        refuse("the discharge " + inQuotes(field) + " is not a finite number");
    }
    return converted;
}

Moment Reader::momentOf(std::string& dateText, const UsgsZone*& zone) {
    std::vector<std::string_view>& fields = fields_;
    if (nwis_) {
        if (fields.size() <= dateColumn_) {
            refuse("no field for the date column \"datetime\" in " + inQuotes(lines_.line()));
        }
        dateText = fields[dateColumn_];
    } else {
        dateText = fields[0];
        // In a blank-separated file the time of day, when there is one, is the field after the
        // date.
        if (separator_ == FieldSeparator::blanks && fields.size() > 1 && parseClock(fields[1])) {
            dateText += ' ';
            dateText += fields[1];
            fields.erase(fields.begin() + 1);
        } else if (separator_ == FieldSeparator::blanks && headerHasTime_ && fields.size() > 1) {
            refuse("the time " + inQuotes(fields[1]) + " is not a time of day (hh:mm or hh:mm:ss)");
        }
    }
    std::optional<Moment> moment = parseMoment(dateText);
    if (!moment) {
        std::string what = "the date " + inQuotes(dateText) +
                           " is not a date (YYYY-MM-DD, optionally followed by hh:mm or hh:mm:ss)";
        if (values_.empty() && !nwis_) {
            what += "; the first column must hold the dates";
        }
        refuse(what);
    }
    if (zoneColumn_ == std::string::npos) {
        return *moment;
    }
    // A record of the Geological Survey names the zone of each time in its column tz_cd.
    const std::string_view name = fields.size() > zoneColumn_ ? fields[zoneColumn_] : "";
    zone = usgsZoneNamed(name);
    if (zone == nullptr) {
        refuse("the time zone " + inQuotes(name) + " of " + inQuotes(dateText) +
               " in the column tz_cd is none of " + usgsZoneNames());
    }
    if (moment->offset) {
        refuse("the date " + inQuotes(dateText) +
               " names its UTC offset where the column tz_cd names its zone");
    }
    moment->offset = zone->offset;
    dateText += ' ';
    dateText += name;
    return *moment;
}

void Reader::readValue(std::string_view line) {
    std::vector<std::string_view>& fields = fields_;
    splitFields(line, separator_, fields);
    std::string dateText;
    const UsgsZone* zone = nullptr;
    const Moment moment = momentOf(dateText, zone);
    // Dates that name their UTC offset are compared in UTC and kept in the local standard time
    // of the first, so that the hour the clocks go back in autumn follows the hour before it.
    if (values_.empty()) {
        zoned_ = moment.offset.has_value();
        standardOffset_ = zone != nullptr ? zone->standardOffset : moment.offset.value_or(0);
        zoneText_ = zone != nullptr ? std::string(zone->standard) : std::string(moment.offsetText);
        zoneSeparator_ = zone != nullptr ? ' ' : 'T';
    } else if (moment.offset.has_value() != zoned_) {
        refuse("the date " + inQuotes(dateText) +
               (zoned_ ? " names no UTC offset, unlike " : " names a UTC offset, unlike ") +
               inQuotes(previousDate_) + " of line " + std::to_string(values_.back().line) +
               ": the dates of a record name their offset, all or none");
    }
    const std::int64_t start =
        zoned_ ? moment.seconds - *moment.offset + standardOffset_ : moment.seconds;
    if (!values_.empty() && start <= values_.back().start) {
        const FlowStep& previous = values_.back();
        const std::string relation = start == previous.start ? " repeats " : " goes back before ";
        refuse("the date " + inQuotes(dateText) + relation + inQuotes(previousDate_) + " of line " +
               std::to_string(previous.line));
    }
    if (fields.size() <= column_) {
        refuse("no field for the discharge column " + inQuotes(record_.column) + " in " +
               inQuotes(line));
    }
    if (values_.size() == options_.maxSteps) {
        // Refused while reading, before a file of endless lines fills the memory.
        refuse("the record holds more than " + std::to_string(options_.maxSteps) + " values");
    }
    anyTime_ = anyTime_ || moment.hasTime;
    values_.push_back(FlowStep{start, 0, dischargeOf(fields[column_]), lines_.number()});
    if (zoned_) {
        texts_.push_back(dateText);
    }
    previousDate_ = std::move(dateText);
}

void Reader::buildSteps() {
    const bool anyDischarge =
        std::any_of(values_.begin(), values_.end(), [](const FlowStep& v) { return !v.gap(); });
    if (!anyDischarge) {
        refuseFile("holds no discharge, only gaps (" + std::to_string(values_.size()) + " lines)");
    }
    record_.datesOnly = !anyTime_;
    if (values_.size() == 1 && !record_.datesOnly) {
        throw lines_.refusalAt(values_.front().line,
                               "a record of one value at a time of day gives no time step");
    }
    const std::int64_t base = values_.size() == 1 ? secondsPerDay : mostCommonInterval(values_);
    const std::int64_t maxStep = options_.maxStep;
    record_.baseStep = base;
    record_.standardOffset = standardOffset_;

    // The steps the record takes, the gaps of missing time included, and its long intervals.
    std::uint64_t total = values_.size();
    std::size_t longIntervals = 0;
    std::size_t longest = 0; // the value after the longest interval
    for (std::size_t i = 1; i < values_.size(); ++i) {
        const std::int64_t interval = values_[i].start - values_[i - 1].start;
        record_.regular = record_.regular && interval == base;
        if (interval > 2 * base) {
            if (longIntervals == 0 ||
                interval > values_[longest].start - values_[longest - 1].start) {
                longest = i;
            }
            ++longIntervals;
        }
        if (interval > maxStep) {
            total += static_cast<std::uint64_t>((interval - maxStep - 1) / base) + 1;
        }
    }
    if (total > options_.maxSteps) {
        refuseFile("the record from " + inQuotes(valueDate(0)) + " to " +
                   inQuotes(valueDate(values_.size() - 1)) + " in steps of " +
                   std::to_string(base) + " s would take " + std::to_string(total) +
                   " steps, more than " + std::to_string(options_.maxSteps));
    }
    if (longIntervals > 0) {
        const std::int64_t interval = values_[longest].start - values_[longest - 1].start;
        record_.warnings.push_back(
            lines_.fileName() + ", line " + std::to_string(values_[longest].line) + ": " +
            std::to_string(longIntervals) +
            (longIntervals == 1 ? " interval between two values is"
                                : " intervals between values are") +
            " longer than twice the record's most common step of " + durationText(base) +
            "; the longest, " + durationText(interval) + ", ends at " +
            inQuotes(valueDate(longest)) + ". A value stands for at most " + durationText(maxStep) +
            ": the rest of a longer interval is missing time");
    }

    // Each value stands for the time to the next one, at most maxStep; the last for the base
    // step, at most maxStep, where the record ends.
    const auto standsFor = [&](std::size_t i) {
        return i + 1 == values_.size() ? std::min(base, maxStep)
                                       : values_[i + 1].start - values_[i].start;
    };
    if (total == values_.size()) {
        for (std::size_t i = 0; i < values_.size(); ++i) {
            values_[i].duration = std::min(standsFor(i), maxStep);
        }
        record_.steps = std::move(values_);
        record_.dateTexts = std::move(texts_);
        return;
    }
    // The rest of an interval longer than maxStep is missing time: gaps of the base step.
    std::vector<FlowStep>& steps = record_.steps;
    steps.reserve(static_cast<std::size_t>(total));
    record_.dateTexts.reserve(zoned_ ? static_cast<std::size_t>(total) : 0);
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const std::int64_t interval = standsFor(i);
        const std::int64_t end = values_[i].start + interval;
        steps.push_back(values_[i]);
        steps.back().duration = std::min(interval, maxStep);
        if (zoned_) {
            record_.dateTexts.push_back(std::move(texts_[i]));
        }
        for (std::int64_t t = values_[i].start + steps.back().duration; t < end; t += base) {
            steps.push_back(
                FlowStep{t, std::min(base, end - t), std::numeric_limits<double>::quiet_NaN(), 0});
            ++record_.missingDates;
            if (zoned_) {
                record_.dateTexts.push_back(dateWithZone(t, zoneSeparator_, zoneText_));
            }
        }
    }
}

FlowRecord Reader::finish() {
    record_.fileName = lines_.fileName();
    if (!header_) {
        refuseFile("holds no header line and no record");
    }
    if (!laidOut_) {
        layOut(false);
    }
    if (values_.empty()) {
        refuseFile("holds no record: no data line after the header line");
    }
    buildSteps();
    return std::move(record_);
}

// The record of the lines of `in`, a text of about `bytes` bytes when known, else 0.
FlowRecord readLines(std::istream& in, const std::string& fileName,
                     const FlowRecordOptions& options, std::size_t bytes) {
    if (options.maxStep <= 0) {
        throw Failure(FailureKind::rejectedInput,
                      fileName + ": the longest time a value stands for must be positive, not " +
                          std::to_string(options.maxStep) + " s");
    }
    LineReader lines(in, fileName);
    Reader reader(lines, options);
    reader.reserveFor(bytes);
    while (lines.next()) {
        reader.readLine();
    }
    return reader.finish();
}

} // namespace

FlowRecord readFlowRecord(std::istream& in, const std::string& fileName,
                          const FlowRecordOptions& options) {
    return readLines(in, fileName, options, 0);
}

FlowRecord readFlowRecordFile(const std::string& path, const FlowRecordOptions& options) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + path);
    }
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    return readLines(in, path, options, error ? 0 : static_cast<std::size_t>(bytes));
}

std::string FlowRecord::dateText(std::size_t step) const {
    return dateTexts.empty() ? formatDate(steps[step].start) : dateTexts[step];
}

std::optional<std::int64_t> parseHoursOrDays(std::string_view text) {
    if (text.size() < 2 || (text.back() != 'h' && text.back() != 'd')) {
        return std::nullopt;
    }
    const double unit = text.back() == 'h' ? 3600.0 : secondsPerDayReal;
    const std::string_view number = text.substr(0, text.size() - 1);
    // Digits with at most one decimal point: no sign, no exponent.
    if (!isDigit(number.front()) || number.find_first_not_of("0123456789.") != std::string::npos ||
        !isDecimalNumber(number, '.')) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    const double seconds = std::round(value * unit);
    if (!(seconds >= 1.0 && seconds <= 36525.0 * secondsPerDayReal)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(seconds);
}

std::string formatDate(std::int64_t seconds) {
    const date::sys_seconds moment{std::chrono::seconds{seconds}};
    const date::sys_days day = date::floor<date::days>(moment);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss<std::chrono::seconds> time{moment - day};
    // The calendar is the date library's, the digits are written here: date::format takes about
    // 0.6 us a date through the locale of a stream, 12 ms for the steps table of a 50-year daily
    // record, where these take 0.7 ms.
    std::string out;
    const auto twoDigits = [&out](long value) {
        out += static_cast<char>('0' + value / 10 % 10);
        out += static_cast<char>('0' + value % 10);
    };
    int year = static_cast<int>(ymd.year());
    if (year < 0) {
        out += '-';
        year = -year;
    }
    if (year >= 10000) {
        out += std::to_string(year / 10000);
    }
    twoDigits(year / 100);
    twoDigits(year);
    out += '-';
    twoDigits(static_cast<unsigned>(ymd.month()));
    out += '-';
    twoDigits(static_cast<unsigned>(ymd.day()));
    if (moment != day) {
        out += ' ';
        twoDigits(time.hours().count());
        out += ':';
        twoDigits(time.minutes().count());
        if (time.seconds().count() != 0) {
            out += ':';
            twoDigits(time.seconds().count());
        }
    }
    return out;
}

} // namespace tallorn
