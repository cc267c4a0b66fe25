#pragma once

// A flow record moved from a gauge elsewhere on the river to the section, for the loads there.
//
// By the ratio of drainage areas: Q_section = R^E Q_gauge, every day moved, no uncertainty.
//
// By MOVE.1, the maintenance of variance extension of Hirsch (1982, "A comparison of four
// streamflow record extension techniques", Water Resources Research 18(4), 1081-1088), fitted on
// the log10 discharges of the days both the gauge and a record at the section hold:
//     log10 Q_section = m_s + (s_s / s_g) (log10 Q_gauge - m_g),
// m and s the means and standard deviations of the log10 discharges of those days. Unlike the
// regression of the section on the gauge, whose slope r s_s / s_g shrinks the spread of the moved
// flows by the correlation r, the line keeps the variance of the section's flows, and with it the
// high flows that carry the bedload. The section's own days keep their measured value (record
// extension); the other days of the gauge are moved. Days on which either gauge carries no flow
// are left out of the fit (their log has no value) and a day of zero flow at the gauge is moved
// as zero.

#include "io/records/flow_record.hpp"

#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallorn {

// A --transfer (or transfer=) text that says no transfer: a wrong argument rather than refused
// input. what(): the reason and the forms taken.
class TransferArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

enum class TransferMethod { areaRatio, move1 };

// How a record is moved, as "area-ratio=R[,exponent=E]" or "move1=FILE" say it.
struct TransferRequest {
    TransferMethod method = TransferMethod::areaRatio;
    double ratio = 1.0;      // drainage area of the section over that of the gauge
    double exponent = 1.0;   // E of R^E
    std::string sectionFile; // move1: the record at the section
};

// Reads "area-ratio=R", "area-ratio=R,exponent=E" (R > 0, E finite) or "move1=FILE". Throws
// TransferArgumentError naming what is wrong.
TransferRequest parseTransfer(const std::string& text);

// Fewer common days with flow than this leave the line of MOVE.1 undetermined in practice.
inline constexpr std::size_t minimumCommonDays = 30;

// The days both records hold a value for the same time, in the gauge's order: a step of the
// section's record and one of the gauge's with the same start (in UTC) and the same duration.
struct CommonDays {
    std::vector<double> gauge;   // m3/s, positive
    std::vector<double> section; // m3/s, positive
    // The hydrological year of each day, numbered from 0 in order of time, and how many there are.
    std::vector<std::size_t> year;
    std::size_t years = 0;
    // Common days left out of the fit because the gauge or the section carries no flow.
    std::size_t zeroDays = 0;
};

// The common days of `gauge` and `section`, the hydrological year starting on the 1st of
// `yearStartMonth`.
CommonDays commonDays(const FlowRecord& gauge, const FlowRecord& section, unsigned yearStartMonth);

// The line of MOVE.1 through the log10 discharges of a set of common days.
struct Move1Line {
    std::size_t days = 0;          // days fitted (a day drawn twice counts twice)
    double meanGauge = 0.0;        // mean of log10 Q_gauge, Q in m3/s
    double meanSection = 0.0;      // mean of log10 Q_section
    double deviationGauge = 0.0;   // standard deviation of log10 Q_gauge (n - 1)
    double deviationSection = 0.0; // standard deviation of log10 Q_section (n - 1)
    double correlation = std::numeric_limits<double>::quiet_NaN(); // of the two logs
    double slope = 0.0;                                            // b = s_s / s_g
    double coefficient = 0.0; // a of Q_section = a Q_gauge^b: 10^(m_s - b m_g), (m3/s)^(1 - b)
    double lowGauge = 0.0;    // m3/s, the smallest and largest gauge discharge fitted
    double highGauge = 0.0;

    // The section's discharge on a day the gauge carries `gaugeDischarge` m3/s:
    // 10^(m_s + b (log10 Q_gauge - m_g)); zero for zero.
    double at(double gaugeDischarge) const;
};

// MOVE.1 through the days `gauge`[i], `section`[i] (m3/s, positive). Throws Failure
// (rejectedInput) for fewer than two days or days of one gauge discharge, through which no line
// is determined.
Move1Line fitMove1(const std::vector<double>& gauge, const std::vector<double>& section);

// MOVE.1 through the common days of the hydrological years `drawnYears` (indices of `days`'
// years, with repeats: a year drawn twice gives its days twice), as a bootstrap draws the years.
Move1Line fitMove1(const CommonDays& days, const std::vector<std::size_t>& drawnYears);

// What a transfer did, for the summary and for a bootstrap to redo it.
struct RecordTransfer {
    TransferRequest request;
    std::string gaugeFile;
    double factor = std::numeric_limits<double>::quiet_NaN(); // area ratio: R^E
    std::optional<Move1Line> line;                            // move1
    CommonDays common;                                        // move1
    FlowRecord section;        // move1: the record at the section, whose days are kept
    std::size_t keptDays = 0;  // steps of the section's own record kept as measured
    std::size_t movedDays = 0; // steps moved from the gauge
    // Moved steps whose gauge discharge lies more than a factor 2 outside the range of the
    // common days fitted: the line of MOVE.1 extrapolated.
    std::size_t outsideRange = 0;
    // Steps of the section's record at times the gauge's record does not reach: not in the
    // loads, which follow the gauge's record.
    std::size_t sectionOutside = 0;
    // Texts without "warning: ".
    std::vector<std::string> warnings;
};

struct MovedRecord {
    FlowRecord record; // the gauge's steps moved, with the gauge's discharge of each step
    RecordTransfer transfer;
};

// `gauge` moved to the section as `request` says; for move1 `section` is the record at the
// section (read by the caller from request.sectionFile). Throws Failure (rejectedInput) for move1
// with fewer than minimumCommonDays common days with flow, naming the count.
MovedRecord transferRecord(const FlowRecord& gauge, const TransferRequest& request,
                           const FlowRecord* section, unsigned yearStartMonth);

// `gauge` moved by `line` (the section's own days of `section` kept as measured), as a
// bootstrap moves it with a line refitted to its draw; `outsideRange` counts the moved steps
// more than a factor 2 outside the line's fitted range.
FlowRecord moveByLine(const FlowRecord& gauge, const FlowRecord& section, const Move1Line& line,
                      std::size_t* outsideRange = nullptr);

// The summary line of a transfer: the method, the common days, the correlation and the two
// parameters, the days kept and moved, and those moved beyond the common days' range.
std::string transferLine(const RecordTransfer& transfer);

} // namespace tallorn
