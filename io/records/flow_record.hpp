#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tallorn {

// The unit of the discharge column of a gauge's record. `fromColumnName` reads it from the
// column's header name (Disch_cfs, Q (m3/s)) and refuses a name that does not say it.
enum class DischargeUnit { fromColumnName, cubicMetresPerSecond, cubicFeetPerSecond };

// The most steps a record may expand to, missing dates included: ten million is 27 000 years of
// daily means or 19 years of minute values. Beyond it a record is refused rather than filled.
inline constexpr std::size_t defaultMaxFlowSteps = 10'000'000;

struct FlowRecordOptions {
    DischargeUnit unit = DischargeUnit::fromColumnName;
    // The header name of the discharge column; empty for the second column.
    std::string column;
    std::size_t maxSteps = defaultMaxFlowSteps;
};

// One value of the record and the time it stands for: from its date to the next record's.
struct FlowStep {
    std::int64_t start = 0;    // seconds since 1970-01-01 00:00 (civil time, no time zone)
    std::int64_t duration = 0; // seconds this value stands for
    double discharge = 0.0;    // m3/s; NaN for a gap
    std::uint64_t line = 0;    // line in the file; 0 for a gap at a missing date
    bool gap() const { return std::isnan(discharge); }
};

struct FlowRecord {
    std::string fileName;
    std::string column;                                       // header name of the discharge column
    DischargeUnit unit = DischargeUnit::cubicMetresPerSecond; // the unit of the file
    bool datesOnly = true;                                    // no record carries a time of day
    bool regular = true;       // every interval is a whole multiple of the base step
    std::int64_t baseStep = 0; // seconds: the smallest interval between two records
    std::vector<FlowStep> steps;
    std::size_t gapValues = 0;    // values that are not a number (Ice, Eqp, blank)
    std::size_t missingDates = 0; // records missing from a regular record, inserted as gaps
};

// Reads a gauge's flow record: a header line of column names, then one record a line with the
// date (and time) first. Lines are read by the rules of LineReader (util/line_reader.hpp):
// comments and blank lines skipped anywhere, CR LF taken. The header line sets the separator of
// every line: commas when it holds one, else tabs, else semicolons, else runs of blanks. Numbers
// take a decimal point, but a decimal comma in a record separated by semicolons, as European
// spreadsheets export it; the other mark in a discharge is refused. Discharges are converted to
// m3/s. Throws Failure (rejectedInput) with the file name, the line and the text found.
FlowRecord readFlowRecord(std::istream& in, const std::string& fileName,
                          const FlowRecordOptions& options);
// Same, from a file; throws Failure (cannotOpen) "Unable to open <path>".
FlowRecord readFlowRecordFile(const std::string& path, const FlowRecordOptions& options);

// "YYYY-MM-DD", or "YYYY-MM-DD hh:mm" / "YYYY-MM-DD hh:mm:ss" when not midnight. For years 0 to
// 9999, the dates a record can hold.
std::string formatDate(std::int64_t seconds);

} // namespace tallorn
