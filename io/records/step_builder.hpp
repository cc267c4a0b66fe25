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

// What every reader of a record shares: the discharge column and its unit, the readings in the
// order read, their times (with a UTC offset or a zone, or as civil time), their data codes, and
// at the end the steps of time they stand for, with the gaps of missing time and the messages.
// A reader hands it the lines it reads, one reading at a time, with the line reader at that line
// so that a refusal names it.
class StepBuilder {
public:
    StepBuilder(const LineReader& lines, const FlowRecordOptions& options);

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

    [[noreturn]] void refuse(const std::string& what) const { throw lines_.refusal(what); }
    [[noreturn]] void refuseAt(std::uint64_t line, const std::string& what) const {
        throw lines_.refusalAt(line, what);
    }
    [[noreturn]] void refuseFile(const std::string& what) const {
        throw Failure(FailureKind::rejectedInput, lines_.fileName() + ": " + what);
    }

private:
    // The discharge written as `field`, in m3/s, or NaN.
    double discharge(std::string_view field, bool decimalComma);
    void push(std::int64_t start, double discharge, std::string_view code);
    std::uint32_t codeIndex(std::string_view code);
    void buildSteps();
    // The date of value `i` as written, or as formatDate writes it when it names no offset.
    std::string valueDate(std::size_t i) const {
        return zoned_ ? texts_[i] : formatDate(values_[i].start);
    }

    const LineReader& lines_;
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
