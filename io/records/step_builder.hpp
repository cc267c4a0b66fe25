#pragma once

#include "io/records/flow_record.hpp"
#include "io/records/record_dates.hpp"
#include "io/records/record_units.hpp"
#include "util/error.hpp"
#include "util/line_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallorn {

// The zone a column names for one reading (the column tz_cd of the Geological Survey's
// records, the TZ of exchange text): its offset and the standard time whose days it counts.
struct ReadingZone {
    std::int64_t offset = 0;         // seconds east of UTC of this reading
    std::int64_t standardOffset = 0; // of the zone's standard time
    std::string_view standardName;   // "MST", "UTC+1"
    char separator = ' ';            // between a gap's time and the zone in its date text
};

// Where the readings handed to a StepBuilder stand, for the messages that name one: the lines of
// a file (a reading's number is its line), or readings given as arrays (its number is its
// position counted from 1, so that 0 stays the mark of a gap of missing time).
class ReadingPlaces {
public:
    ReadingPlaces() = default;
    ReadingPlaces(const ReadingPlaces&) = delete;
    ReadingPlaces& operator=(const ReadingPlaces&) = delete;
    virtual ~ReadingPlaces() = default;

    // The name the messages of the whole record start with: the file's, or the argument's.
    virtual const std::string& fileName() const = 0;
    // Where the reading numbered `number` stands, as a message starts: "FILE, line 12".
    virtual std::string place(std::uint64_t number) const = 0;
    // The same after a date quoted in a message: " of line 12".
    virtual std::string ofReading(std::uint64_t number) const = 0;
    // A count of readings as a message says it: "40 lines".
    virtual std::string count(std::size_t readings) const = 0;
};

// The lines of a file, as LineReader names them.
class LinePlaces final : public ReadingPlaces {
public:
    explicit LinePlaces(const LineReader& lines) : lines_(lines) {}
    const std::string& fileName() const override { return lines_.fileName(); }
    std::string place(std::uint64_t number) const override {
        return lines_.fileName() + ", line " + std::to_string(number);
    }
    std::string ofReading(std::uint64_t number) const override {
        return " of line " + std::to_string(number);
    }
    std::string count(std::size_t readings) const override {
        return std::to_string(readings) + " lines";
    }

private:
    const LineReader& lines_;
};

// Readings given as values rather than read from lines: the date of each is written when a
// message (or a record whose dates name their UTC offset) needs it.
class ValuePlaces : public ReadingPlaces {
public:
    // The date of the reading numbered `number` as a record's line writes it: "2011-03-02",
    // "2011-03-02 06:00:00", "2011-03-02T06:00:00+01:00".
    virtual std::string dateText(std::uint64_t number) const = 0;
};

// What every reader of a record shares: the discharge column and its unit, the readings in the
// order read, their times (with a UTC offset or a zone, or as civil time), their data codes, and
// at the end the steps of time they stand for, with the gaps of missing time and the messages.
// A reader hands it the lines it reads, one reading at a time, with the line reader at that line
// so that a refusal names it.
class StepBuilder {
public:
    StepBuilder(const LineReader& lines, const FlowRecordOptions& options);
    // A builder of readings given as values rather than lines (timeOfValue, addValue), named in
    // its messages by `places`, which must outlive it.
    StepBuilder(const ValuePlaces& places, const FlowRecordOptions& options);
    StepBuilder(const StepBuilder&) = delete;
    StepBuilder& operator=(const StepBuilder&) = delete;

    // Room for the readings of a file of `bytes` bytes, at once: a line of a daily record takes
    // 11 bytes or more, and room not filled costs no memory. Grown by doubling, the values of the
    // 50-year record are moved to fresh pages four times over, which takes 1.5 ms more.
    void reserveFor(std::size_t bytes);

    // The discharge column, named `name` on line `headerLine`, and its unit: the one `unitText`
    // names (the column's name itself, or the unit a header states apart from it), or the one of
    // the options. Refused where neither says it, or where they differ.
    void takeColumn(const std::string& name, std::uint64_t headerLine, std::string_view unitText);

    // The time of the reading of the line the line reader stands at, written `dateText` and
    // read into `moment`, with the zone a column names for it when one does: seconds of the
    // record's local standard time. Refused when it repeats or goes back before the reading
    // before it, or names its UTC offset where that one did not (or the other way round).
    std::int64_t timeOf(Moment moment, std::string_view dateText,
                        const std::optional<ReadingZone>& zone);
    // The reading at `start` (from timeOf): the discharge written as `field`, and its data code
    // as written ("A", "P:e"; empty for none). A text that is no number (Ice, Eqp, blank) is a
    // gap. `decimalComma`: the record writes its numbers with a decimal comma (one separated by
    // semicolons), and the other mark is refused.
    void add(std::int64_t start, std::string_view field, bool decimalComma, std::string_view code);
    // A reading at `start` that the file marks as missing: a gap.
    void addMissing(std::int64_t start, std::string_view code);

    // Readings given as values (arrays in memory): the discharge column is named `name` and
    // holds m3/s.
    void takeValues(const std::string& name);
    // The time of the reading numbered `number` (ValuePlaces), `moment` its civil time and its
    // UTC offset when named, as written (that of the first dates the gaps): seconds of the
    // record's local standard time, by the rules of timeOf, refused as it refuses a time that
    // repeats or goes back before the reading before it, or an offset named for some readings
    // only.
    std::int64_t timeOfValue(const Moment& moment, std::uint64_t number);
    // The reading numbered `number` at `start` (from timeOfValue): its discharge in m3/s, NaN a
    // gap, without a data code. Refused as add refuses a discharge that is negative or not
    // finite, the message quoting its shortest digits.
    void addValue(std::int64_t start, double discharge, std::uint64_t number);

    // The times of a format that names no offset per reading are civil times of this UTC offset
    // (seconds east), whose days the record counts.
    void civilOffset(std::int64_t seconds) { standardOffset_ = seconds; }

    bool empty() const { return values_.empty(); }
    const FlowRecordOptions& options() const { return options_; }
    FlowRecord& record() { return record_; }
    const std::string& column() const { return record_.column; }

    // The record of the readings: each stands for the time to the next one, at most the longest
    // time a value stands for, the rest of a longer interval missing time. Refused when no
    // reading holds a discharge.
    FlowRecord finish();

    // The refusal of the line the line reader stands at (of a reader of lines).
    [[noreturn]] void refuse(const std::string& what) const {
        throw lines_ != nullptr
            ? lines_->refusal(what)
            : Failure(FailureKind::rejectedInput, places_->fileName() + ": " + what);
    }
    [[noreturn]] void refuseAt(std::uint64_t line, const std::string& what) const {
        throw Failure(FailureKind::rejectedInput, places_->place(line) + ": " + what);
    }
    [[noreturn]] void refuseFile(const std::string& what) const {
        throw Failure(FailureKind::rejectedInput, places_->fileName() + ": " + what);
    }

private:
    // The start of a reading at `moment` (with the zone a column names for it, if any) in
    // seconds of the record's local standard time, the first reading setting the record's
    // zone. `refuseReading(relation, previous, tail)` must throw: called where the reading names
    // its UTC offset unlike the one before, or repeats or goes back before it.
    template <typename Refuse>
    std::int64_t startOf(const Moment& moment, const std::optional<ReadingZone>& zone,
                         const Refuse& refuseReading);
    // The discharge written as `field`, in m3/s, or NaN.
    double discharge(std::string_view field, bool decimalComma);
    void push(std::int64_t start, double discharge, std::string_view code);
    std::uint32_t codeIndex(std::string_view code);
    void buildSteps();
    // The date of value `i` as written, or as formatDate writes it when it names no offset.
    std::string valueDate(std::size_t i) const {
        return zoned_ ? texts_[i] : formatDate(values_[i].start);
    }

    const LineReader* lines_ = nullptr; // of a reader of lines; nothing for values
    std::optional<LinePlaces> linePlaces_;
    const ReadingPlaces* places_ = nullptr;
    const ValuePlaces* valuePlaces_ = nullptr; // of readings given as values
    const FlowRecordOptions& options_;
    DischargeFactor factor_;
    bool anyTime_ = false; // a value carries a time of day
    // The values in the order read, with their durations still 0.
    std::vector<FlowStep> values_;
    bool zoned_ = false;              // the dates name their UTC offset
    std::int64_t standardOffset_ = 0; // seconds east of UTC of the record's local standard time
    std::string zoneText_;            // that offset as the file writes it
    char zoneSeparator_ = 'T';        // between the time and zoneText_ in a gap's date
    std::vector<std::string> texts_;  // the dates as written, when they name their offset
    // The date of the last value as written and that of the reading whose time was asked last,
    // `pending_` the slot of the latter: each line's date is copied once, into the other slot.
    std::string dates_[2];
    std::size_t pending_ = 0;
    const std::string& previousDate() const { return dates_[1 - pending_]; }
    std::string numberText_;   // a discharge with a decimal comma, written with a point
    std::string previousCode_; // the code of the last value, as written
    std::uint32_t previousCodeIndex_ = 0;
    std::map<std::string, std::uint32_t, std::less<>> codeIndices_{{std::string(), 0}};
    FlowRecord record_;
};

} // namespace tallorn
