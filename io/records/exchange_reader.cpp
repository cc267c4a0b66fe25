// Exchange text of a gauge's time series: header lines that start with '#' and hold fields ended
// by "|*|", each field a key in capitals followed directly by its value, then readings
// "YYYYMMDDhhmmss value" separated by blanks, at any step:
//
//     #REXCHANGE2411100.Q|*|SANR2411100|*|SNAMEBrugg|*|
//     #CNAMEQ|*|CUNITm3/s|*|RINVAL-777|*|TZUTC+1|*|
//     #LAYOUT(timestamp,value)|*|
//     20140101000000 41.5
//     20140101001500 -777
//
// The keys read: CUNIT, the unit of the values; RINVAL, the value that marks a missing reading,
// compared as a number; TZ, the UTC offset of the times ("UTC+1", "UTC-05:30", "UTC"), whose
// standard time the days count; LAYOUT, which must be (timestamp,value); CNAME, the name of the
// series; REXCHANGE, SANR and SNAME, the series and the station. Keys are matched longest
// first; a field of another key is kept, as read, in the record's header fields.
#include "io/records/record_numbers.hpp"
#include "io/records/record_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tallorn {

namespace {

constexpr std::string_view fieldEnd = "|*|";

// The keys read, longest first, so that no key is taken for the start of a longer one.
constexpr std::string_view knownKeys[] = {"REXCHANGE", "LAYOUT", "RINVAL", "CNAME",
                                          "CUNIT",     "SNAME",  "SANR",   "TZ"};

bool isCapital(char c) {
    return c >= 'A' && c <= 'Z';
}

class ExchangeReader final : public RecordReader {
public:
    const char* name() const override { return "exchange"; }
    bool recognises(std::string_view firstBytes, std::string_view fileName) const override;
    void read(LineReader& lines, StepBuilder& rows) const override;
};

// A file whose first line is a header line of fields ended by "|*|", of a key in capitals.
bool ExchangeReader::recognises(std::string_view firstBytes, std::string_view) const {
    const std::string_view first = firstBytes.substr(0, firstBytes.find('\n'));
    return first.size() > 1 && first.front() == '#' && isCapital(first[1]) &&
           first.find(fieldEnd) != std::string_view::npos;
}

// Seconds east of UTC of "UTC", "UTC+1", "UTC-5", "UTC+05:30", "UTC+0530"; nothing for another
// text or hours beyond 14.
std::optional<std::int64_t> exchangeOffset(std::string_view text) {
    if (text.rfind("UTC", 0) != 0) {
        return std::nullopt;
    }
    text.remove_prefix(3);
    if (text.empty()) {
        return 0;
    }
    if (text.front() != '+' && text.front() != '-') {
        return std::nullopt;
    }
    const bool west = text.front() == '-';
    text.remove_prefix(1);
    std::string_view hours = text;
    std::string_view minutes;
    const auto colon = text.find(':');
    if (colon != std::string_view::npos) {
        hours = text.substr(0, colon);
        minutes = text.substr(colon + 1);
    } else if (text.size() == 4) {
        hours = text.substr(0, 2);
        minutes = text.substr(2);
    }
    const auto number = [](std::string_view digits) -> std::optional<int> {
        if (digits.empty() || digits.size() > 2 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        int value = 0;
        for (const char c : digits) {
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const auto h = number(hours);
    const auto m = minutes.empty() && colon == std::string_view::npos ? std::optional<int>(0)
                                                                      : number(minutes);
    if (!h || !m || *h > 14 || *m > 59) {
        return std::nullopt;
    }
    const std::int64_t seconds = *h * 3600 + *m * 60;
    return west ? -seconds : seconds;
}

class ExchangeRead {
public:
    ExchangeRead(LineReader& lines, StepBuilder& rows) : lines_(lines), rows_(rows) {}

    void readHeaderLine();
    void readValue();
    bool anyReading() const { return anyReading_; }
    std::int64_t offset() const { return offset_; }

private:
    void takeField(std::string_view field);
    // The unit and the column, before the first reading.
    void start();

    LineReader& lines_;
    StepBuilder& rows_;
    std::string name_ = "value";
    std::string unit_;
    std::uint64_t unitLine_ = 0;
    std::optional<double> invalid_;
    std::int64_t offset_ = 0;
    bool anyReading_ = false;
    std::vector<std::string_view> fields_;
};

void ExchangeRead::readHeaderLine() {
    if (anyReading_) {
        rows_.refuse("a header line after the readings: a file of exchange text holds one series");
    }
    std::string_view text = trimBlanks(lines_.line());
    text.remove_prefix(1); // the '#'
    while (!text.empty()) {
        const auto end = text.find(fieldEnd);
        const std::string_view field = trimBlanks(text.substr(0, end));
        if (!field.empty()) {
            takeField(field);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + fieldEnd.size());
    }
}

void ExchangeRead::takeField(std::string_view field) {
    const auto known = std::find_if(std::begin(knownKeys), std::end(knownKeys),
                                    [&](std::string_view key) { return field.rfind(key, 0) == 0; });
    if (known == std::end(knownKeys)) {
        // Another key: its capitals, then its value.
        std::size_t length = 0;
        while (length < field.size() && isCapital(field[length])) {
            ++length;
        }
        if (length == 0) {
            rows_.refuse("the header field " + inQuotes(field) + " starts with no key in capitals");
        }
        rows_.record().headerFields.emplace_back(field.substr(0, length), field.substr(length));
        return;
    }
    const std::string_view key = *known;
    const std::string_view value = field.substr(key.size());
    rows_.record().headerFields.emplace_back(key, value);
    if (key == "CUNIT") {
        unit_ = std::string(value);
        unitLine_ = lines_.number();
    } else if (key == "CNAME") {
        name_ = value.empty() ? "value" : std::string(value);
    } else if (key == "RINVAL") {
        double number = 0.0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number)) {
            rows_.refuse("the value that marks a missing reading, RINVAL " + inQuotes(value) +
                         ", is not a number");
        }
        invalid_ = number;
    } else if (key == "TZ") {
        const auto offset = exchangeOffset(value);
        if (!offset) {
            rows_.refuse("the time zone TZ " + inQuotes(value) +
                         " is not a UTC offset such as UTC+1 or UTC-05:30");
        }
        offset_ = *offset;
    } else if (key == "LAYOUT" && value != "(timestamp,value)") {
        rows_.refuse("the layout " + inQuotes(value) +
                     " is not read: a file of exchange text is read in the layout "
                     "(timestamp,value)");
    }
}

void ExchangeRead::start() {
    anyReading_ = true;
    rows_.takeColumn(name_, unitLine_ == 0 ? lines_.number() : unitLine_, unit_);
}

void ExchangeRead::readValue() {
    if (!anyReading_) {
        start();
    }
    const std::string_view line = lines_.line();
    std::vector<std::string_view>& fields = fields_;
    splitFields(line, FieldSeparator::blanks, fields);
    if (fields.size() != 2) {
        rows_.refuse("expected a timestamp and a value (YYYYMMDDhhmmss value), found " +
                     std::to_string(fields.size()) + " fields: " + inQuotes(line));
    }
    const std::optional<Moment> moment = parseCompactMoment(fields[0]);
    if (!moment) {
        rows_.refuse("the timestamp " + inQuotes(fields[0]) +
                     " is not a time of the calendar written YYYYMMDDhhmmss");
    }
    const std::int64_t start = rows_.timeOf(*moment, fields[0], std::nullopt);
    if (invalid_) {
        double number = 0.0;
        const std::string_view value = fields[1];
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        if (error == std::errc() && end == value.data() + value.size() && number == *invalid_) {
            rows_.addMissing(start, "");
            return;
        }
    }
    rows_.add(start, fields[1], false, "");
}

void ExchangeReader::read(LineReader& lines, StepBuilder& rows) const {
    lines.keepComments();
    ExchangeRead read(lines, rows);
    while (lines.next()) {
        if (lines.comment()) {
            read.readHeaderLine();
        } else {
            read.readValue();
        }
    }
    if (!read.anyReading()) {
        rows.refuseFile("holds no reading after its header lines");
    }
    rows.civilOffset(read.offset());
}

} // namespace

const RecordReader& exchangeRecordReader() {
    static const ExchangeReader reader;
    return reader;
}

} // namespace tallorn
