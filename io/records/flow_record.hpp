#pragma once

#include "util/units.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallorn {

// The unit of the discharge column of a gauge's record. `fromColumnName` reads it from the
// column's header name (Disch_cfs, Q (m3/s)) and refuses a name that does not say it.
enum class DischargeUnit { fromColumnName, cubicMetresPerSecond, cubicFeetPerSecond };

// The most steps a record may expand to, the gaps of missing time included: ten million is
// 27 000 years of daily means or 19 years of minute values. Beyond it a record is refused rather
// than filled.
inline constexpr std::size_t defaultMaxFlowSteps = 10'000'000;

struct FlowRecordOptions {
    DischargeUnit unit = DischargeUnit::fromColumnName;
    // The header name of the discharge column; empty for the second column.
    std::string column;
    std::size_t maxSteps = defaultMaxFlowSteps;
    // Seconds, positive: the longest time a value stands for. A daily mean tells nothing of the
    // flow weeks later; the rest of a longer interval to the next value is missing time.
    std::int64_t maxStep = secondsPerDay;
};

// One value of the record and the time it stands for: from its date to the next value's, at most
// the longest time a value stands for; or a gap of missing time after it.
struct FlowStep {
    // Seconds since 1970-01-01 00:00 of the record's local standard time: the civil time as
    // written when the dates name no UTC offset.
    std::int64_t start = 0;
    std::int64_t duration = 0; // seconds this value stands for
    double discharge = 0.0;    // m3/s; NaN for a gap
    std::uint64_t line = 0;    // line in the file; 0 for a gap of missing time
    bool gap() const { return std::isnan(discharge); }
};

struct FlowRecord {
    std::string fileName;
    std::string column;                                       // header name of the discharge column
    DischargeUnit unit = DischargeUnit::cubicMetresPerSecond; // the unit of the file
    bool datesOnly = true;                                    // no record carries a time of day
    bool regular = true; // every interval between two values is the base step
    // Seconds: the most common interval between two values (the shortest of those equally
    // common); a day for a record of one date. The last value stands for it, and missing time is
    // cut into gaps of it.
    std::int64_t baseStep = 0;
    std::vector<FlowStep> steps;
    std::size_t gapValues = 0;    // values that are not a number (Ice, Eqp, blank)
    std::size_t missingDates = 0; // gap steps of missing time
    // Seconds east of UTC of the steps' local standard time when the dates name their offset: the
    // offset of the first. Days and hydrological years are those of this time.
    std::int64_t standardOffset = 0;
    // The date of each step as the file writes it, when the dates name their UTC offset (a gap
    // of missing time: its local standard time with that offset); empty otherwise.
    std::vector<std::string> dateTexts;
    // What a user should know of the record that does not stop it being read: texts without the
    // "warning: " that the programs put before them.
    std::vector<std::string> warnings;
    // For a record moved to a section from a gauge elsewhere on the river: per step, the
    // gauge's discharge that the step was moved from, m3/s (NaN where the gauge has none); empty
    // for a record as read.
    std::vector<double> gaugeDischarge;

    // The date of step `step` as written, or as formatDate writes its start.
    std::string dateText(std::size_t step) const;
};

// Reads a gauge's flow record: a header line of column names, then one value a line with the
// date (and time) first. Lines are read by the rules of LineReader (util/line_reader.hpp):
// comments and blank lines skipped anywhere, CR LF taken. The header line sets the separator of
// every line: commas when it holds one, else tabs, else semicolons, else runs of blanks. Numbers
// take a decimal point, but a decimal comma in a record separated by semicolons, as European
// spreadsheets export it; the other mark in a discharge is refused. Discharges are converted to
// m3/s.
//
// The tab-separated rdb files of the U.S. Geological Survey are read too, told by a header that
// names agency_cd and site_no or by the column-type line after the header ("5s 15s 20d 14n"),
// which is skipped: the date in the column datetime, the discharge in cubic feet per second in
// the column whose name holds the parameter code 00060 (of several, the daily mean, 00003), the
// zone of each time in tz_cd (EST, EDT, ... HST, UTC), whose standard time the days count.
//
// A time of day may name its UTC offset ("2014-11-02T01:30-06:00", "...Z", "+01:00"): the dates
// of a record name it all or none, are compared in UTC and kept in the local standard time of
// the first, whose days and years they count.
//
// Each value stands for the time to the next one, at most `options.maxStep`: the rest of a
// longer interval is missing time, gap steps of the base step after it (the last of them shorter
// when the rest is no whole number of base steps). The last value stands for the base step, at
// most `options.maxStep`. A record whose steps mix (daily means, then hourly values) is read by
// the same rule; a warning counts the intervals longer than twice the base step and names the
// longest. Throws Failure (rejectedInput) with the file name, the line and the text found.
FlowRecord readFlowRecord(std::istream& in, const std::string& fileName,
                          const FlowRecordOptions& options);
// Same, from a file; throws Failure (cannotOpen) "Unable to open <path>".
FlowRecord readFlowRecordFile(const std::string& path, const FlowRecordOptions& options);

// The seconds of a time written as a positive number of hours or days, "6h", "1d", "1.5d",
// rounded to the second: the longest time a value stands for as a user gives it. Nothing for
// another text, for less than a second and for more than 100 years (36525 days).
std::optional<std::int64_t> parseHoursOrDays(std::string_view text);

// "YYYY-MM-DD", or "YYYY-MM-DD hh:mm" / "YYYY-MM-DD hh:mm:ss" when not midnight. For years 0 to
// 9999, the dates a record can hold.
std::string formatDate(std::int64_t seconds);

} // namespace tallorn
