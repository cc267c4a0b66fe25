#pragma once

#include "io/records/record_dates.hpp"
#include "io/records/record_units.hpp"
#include "util/units.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallorn {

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
    // The reader of the file's format, by its name (recordFormatNames()); empty for the one that
    // recognises the file.
    std::string format;
};

// The flags of a reading's data code, as agencies write them: "A" approved, "P" provisional,
// "e" estimated, several joined by ':' ("P:e").
enum CodeFlag : std::uint8_t {
    provisionalFlag = 1,
    estimatedFlag = 2,
};
// The flags of `code`, a code as written: its parts between the ':' compared whole.
std::uint8_t codeFlagsOf(std::string_view code);

// One value of the record and the time it stands for: from its date to the next value's, at most
// the longest time a value stands for; or a gap of missing time after it.
struct FlowStep {
    // Seconds since 1970-01-01 00:00 of the record's local standard time: the civil time as
    // written when the dates name no UTC offset.
    std::int64_t start = 0;
    std::int64_t duration = 0; // seconds this value stands for
    double discharge = 0.0;    // m3/s; NaN for a gap
    std::uint64_t line = 0;    // line in the file; 0 for a gap of missing time
    std::uint32_t code = 0;    // the reading's data code in FlowRecord::codes; 0 for none
    bool gap() const { return std::isnan(discharge); }
};

struct FlowRecord {
    std::string fileName;
    std::string format; // the reader that read it: "delimited", "rdb", "exchange"
    std::string column; // header name of the discharge column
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
    // The data codes of the readings as written, each once; the first, "", is no code.
    std::vector<std::string> codes{std::string()};
    std::vector<std::uint8_t> codeFlags{0}; // the flags of each code (CodeFlag)
    // The header fields of a format that has them (exchange text: SANR, SNAME, ...), as read.
    std::vector<std::pair<std::string, std::string>> headerFields;

    // The date of step `step` as written, or as formatDate writes its start.
    std::string dateText(std::size_t step) const;
    const std::string& codeText(std::size_t step) const { return codes[steps[step].code]; }
    bool provisional(std::size_t step) const {
        return (codeFlags[steps[step].code] & provisionalFlag) != 0;
    }
    bool estimated(std::size_t step) const {
        return (codeFlags[steps[step].code] & estimatedFlag) != 0;
    }
};

// Reads a gauge's flow record with the reader of its format (io/records/record_reader.hpp):
// the one `options.format` names, or the first that recognises the file's first bytes and name,
// the delimited table when none does. Lines are read by the rules of LineReader
// (util/line_reader.hpp): comments and blank lines skipped anywhere, CR LF taken, a byte-order
// mark dropped. Discharges are converted to m3/s.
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

// The names of the formats a record is read in, as --format takes them: "exchange, rdb, ...".
std::string recordFormatNames();
std::vector<std::string> recordFormatNameList();

} // namespace tallorn
