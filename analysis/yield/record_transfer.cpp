/*
 * Moves the discharges of a gauge to a section on the same river, either by a constant factor from
 * a ratio of drainage areas or by a MOVE.1 line fitted in log10 space. parseTransfer turns the
 * argument text into a request, and transferRecord carries it out. For MOVE.1 it pairs the two
 * records by time (commonDays), fits the line (fitMove1), replaces each discharge (moveByLine) and
 * then counts what became of the steps. The moved record keeps the steps of the gauge's record and
 * holds the original discharges beside the new ones. transferLine puts the finished transfer into
 * words, so it needs the line that transferRecord has stored.
 */
#include "analysis/yield/record_transfer.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"
#include "util/units.hpp"

#include <date/date.h>

#include <cmath>
#include <cstdint>
#include <locale>
#include <map>
#include <sstream>
#include <utility>

namespace tallorn {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Quoted in each refusal of an argument, so it has to change together with the forms parseTransfer
// accepts.
const char* const transferForms = "area-ratio=R, area-ratio=R,exponent=E or move1=FILE";

// Being noreturn, it lets parseTransfer dereference an optional right after the check that calls
// this.
[[noreturn]] void wrongArgument(const std::string& what) {
    throw TransferArgumentError(what + " (the transfer takes " + transferForms + ")");
}

// A whole text as a finite number in the classic locale, or nothing.
std::optional<double> finiteNumber(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    // Text left after the number is refused, white space excepted: "1,5" stops at the comma and
    // gives nothing, whatever the user's locale. Empty text fails the read itself.
    if (in.fail() || !(in >> std::ws).eof() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// The hydrological year (the calendar year it starts in) of a time in seconds since 1970.
int hydrologicalYear(std::int64_t seconds, unsigned yearStartMonth) {
    // Division truncates towards zero, so a time before 1970 is taken down to the day it lies in:
    // -1 s gives day 0 with remainder -1, corrected to day -1, 31 December 1969.
    std::int64_t days = seconds / secondsPerDay;
    if (seconds % secondsPerDay < 0) {
        --days;
    }
    const date::year_month_day ymd{date::sys_days{date::days{days}}};
    const int year = static_cast<int>(ymd.year());
    // With a start month of 10, September 2002 belongs to 2001 and October 2002 to 2002; with 1
    // the result is the calendar year.
    return static_cast<unsigned>(ymd.month()) < yearStartMonth ? year - 1 : year;
}

// The steps with a value of a record by their start in UTC and their duration.
using StepKey = std::pair<std::int64_t, std::int64_t>;
// Two records can have different standard offsets, so local starts are brought to UTC before they
// are compared. The duration is part of the key: a daily mean never pairs with a step of another
// length that starts at the same moment.
StepKey keyOf(const FlowRecord& record, const FlowStep& step) {
    return {step.start - record.standardOffset, step.duration};
}
std::map<StepKey, double> valuesByTime(const FlowRecord& record) {
    std::map<StepKey, double> values;
    for (const FlowStep& step : record.steps) {
        if (!step.gap()) {
            // emplace leaves an existing entry alone, so of two steps with the same key the first
            // one counts.
            values.emplace(keyOf(record, step), step.discharge);
        }
    }
    return values;
}

// Whether a gauge discharge lies more than a factor 2 outside the range fitted.
bool beyondFitted(double gaugeDischarge, const Move1Line& line) {
    // For a fitted range of 5 to 40 m3/s this holds below 2.5 and above 80. Zero is left out
    // because the line maps it to zero without extrapolating.
    return gaugeDischarge > 0.0 &&
           (gaugeDischarge > 2.0 * line.highGauge || gaugeDischarge < 0.5 * line.lowGauge);
}

} // namespace

TransferRequest parseTransfer(const std::string& text) {
    TransferRequest request;
    if (startsWith(text, "move1=")) {
        request.method = TransferMethod::move1;
        request.sectionFile = text.substr(6);
        if (request.sectionFile.empty()) {
            wrongArgument("move1= names no record at the section");
        }
        return request;
    }
    if (!startsWith(text, "area-ratio=")) {
        wrongArgument("\"" + text + "\" names no transfer");
    }
    std::string ratio = text.substr(11);
    std::string exponent;
    // "area-ratio=4,exponent=0.5" is cut at its first comma into the ratio "4" and the rest
    // "exponent=0.5". A further comma stays in the exponent's text, where finiteNumber refuses it.
    if (const std::size_t comma = ratio.find(','); comma != std::string::npos) {
        const std::string rest = ratio.substr(comma + 1);
        ratio.resize(comma);
        if (!startsWith(rest, "exponent=")) {
            wrongArgument("\"" + rest + "\" after the area ratio is no exponent=E");
        }
        exponent = rest.substr(9);
    }
    const std::optional<double> r = finiteNumber(ratio);
    if (!r || !(*r > 0.0)) {
        wrongArgument("the area ratio must be a number greater than 0, not \"" + ratio + "\"");
    }
    request.ratio = *r;
    // An exponent that is named but empty, as in "area-ratio=4,exponent=", must be refused and not
    // pass for an absent one, hence the search in the whole text. Without an exponent the request
    // keeps its default.
    if (!exponent.empty() || text.find(",exponent=") != std::string::npos) {
        const std::optional<double> e = finiteNumber(exponent);
        if (!e) {
            wrongArgument("the exponent must be a finite number, not \"" + exponent + "\"");
        }
        request.exponent = *e;
    }
    return request;
}

// Walks the gauge's steps and looks each up in the section's record, so the pairs come out in the
// order of the gauge. The numbering of the years relies on that order being the order of time.
CommonDays commonDays(const FlowRecord& gauge, const FlowRecord& section, unsigned yearStartMonth) {
    const std::map<StepKey, double> atSection = valuesByTime(section);
    CommonDays days;
    int lastYear = 0;
    for (const FlowStep& step : gauge.steps) {
        if (step.gap()) {
            continue;
        }
        const auto at = atSection.find(keyOf(gauge, step));
        if (at == atSection.end()) {
            continue;
        }
        // The fit takes logarithms, so a pair without positive flow at both places is counted but
        // left out.
        if (!(step.discharge > 0.0 && at->second > 0.0)) {
            ++days.zeroDays;
            continue;
        }
        const int year = hydrologicalYear(step.start, yearStartMonth);
        // Years are numbered from 0 as they first yield a pair, and a year without one gets no
        // number: pairs in 1998 and 2003 alone give the indices 0 and 1. The test for zero years
        // is needed because lastYear holds no real year before the first pair.
        if (days.years == 0 || year != lastYear) {
            ++days.years;
            lastYear = year;
        }
        days.gauge.push_back(step.discharge);
        days.section.push_back(at->second);
        days.year.push_back(days.years - 1);
    }
    return days;
}

double Move1Line::at(double gaugeDischarge) const {
    // The logarithm of zero is minus infinity, which a slope of 0 would turn into NaN; a dry gauge
    // is therefore given a dry section directly.
    if (gaugeDischarge == 0.0) {
        return 0.0;
    }
    return std::pow(10.0, meanSection + slope * (std::log10(gaugeDischarge) - meanGauge));
}

// The slope is the ratio of the standard deviations of the logarithms, not the least-squares
// slope, so the moved discharges keep the spread of the section's. Gauge 1 and 100 with section 2
// and 20 give a slope of 0.5 and a coefficient of 2: Q_section = 2 Q_gauge^0.5.
Move1Line fitMove1(const std::vector<double>& gauge, const std::vector<double>& section) {
    const std::size_t n = gauge.size();
    if (n < 2 || section.size() != n) {
        throw Failure(FailureKind::rejectedInput,
                      "MOVE.1 needs at least two common days with flow, found " +
                          std::to_string(n));
    }
    Move1Line line;
    line.days = n;
    line.lowGauge = gauge.front();
    line.highGauge = gauge.front();
    std::vector<double> x(n);
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = std::log10(gauge[i]);
        y[i] = std::log10(section[i]);
        line.meanGauge += x[i];
        line.meanSection += y[i];
        line.lowGauge = std::min(line.lowGauge, gauge[i]);
        line.highGauge = std::max(line.highGauge, gauge[i]);
    }
    const auto count = static_cast<double>(n);
    line.meanGauge /= count;
    line.meanSection /= count;
    double sxx = 0.0;
    double syy = 0.0;
    double sxy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = x[i] - line.meanGauge;
        const double dy = y[i] - line.meanSection;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // Without spread at the gauge the slope below would divide by zero.
    if (!(sxx > 0.0)) {
        throw Failure(FailureKind::rejectedInput,
                      "MOVE.1 needs common days of more than one gauge discharge; all " +
                          std::to_string(n) + " carry " + printedNumber(gauge.front()) + " m3/s");
    }
    line.deviationGauge = std::sqrt(sxx / (count - 1.0));
    line.deviationSection = std::sqrt(syy / (count - 1.0));
    // A constant section discharge has no correlation, yet the fit stands: its slope is 0 and the
    // line gives that constant.
    line.correlation = syy > 0.0 ? sxy / std::sqrt(sxx * syy) : nan;
    line.slope = line.deviationSection / line.deviationGauge;
    line.coefficient = std::pow(10.0, line.meanSection - line.slope * line.meanGauge);
    return line;
}

// Refits the line on whole years, as for a resampling: a year drawn twice enters with all its days
// twice, one not drawn is absent. The indices are those of CommonDays::year; one beyond the last
// year throws std::out_of_range.
Move1Line fitMove1(const CommonDays& days, const std::vector<std::size_t>& drawnYears) {
    // The days of each year, in order of time.
    std::vector<std::vector<std::size_t>> ofYear(days.years);
    for (std::size_t i = 0; i < days.year.size(); ++i) {
        ofYear[days.year[i]].push_back(i);
    }
    std::vector<double> gauge;
    std::vector<double> section;
    for (const std::size_t year : drawnYears) {
        for (const std::size_t i : ofYear.at(year)) {
            gauge.push_back(days.gauge[i]);
            section.push_back(days.section[i]);
        }
    }
    return fitMove1(gauge, section);
}

// A value measured at the section takes precedence over the line, even where the gauge has a gap.
// A gap at both stays a gap. The count of steps outside the fitted range covers those moved by the
// line, not those kept.
FlowRecord moveByLine(const FlowRecord& gauge, const FlowRecord& section, const Move1Line& line,
                      std::size_t* outsideRange) {
    const std::map<StepKey, double> atSection = valuesByTime(section);
    FlowRecord moved = gauge;
    moved.gaugeDischarge.assign(gauge.steps.size(), nan);
    std::size_t outside = 0;
    for (std::size_t i = 0; i < gauge.steps.size(); ++i) {
        FlowStep& step = moved.steps[i];
        // Has to come before the step's discharge is overwritten.
        moved.gaugeDischarge[i] = step.discharge;
        if (const auto at = atSection.find(keyOf(gauge, step)); at != atSection.end()) {
            step.discharge = at->second;
            continue;
        }
        if (step.gap()) {
            continue;
        }
        outside += beyondFitted(step.discharge, line) ? 1 : 0;
        step.discharge = line.at(step.discharge);
    }
    if (outsideRange != nullptr) {
        *outsideRange = outside;
    }
    return moved;
}

MovedRecord transferRecord(const FlowRecord& gauge, const TransferRequest& request,
                           const FlowRecord* section, unsigned yearStartMonth) {
    MovedRecord result;
    RecordTransfer& transfer = result.transfer;
    transfer.request = request;
    transfer.gaugeFile = gauge.fileName;
    if (request.method == TransferMethod::areaRatio) {
        // A ratio of 4 with an exponent of 0.5 gives a factor of 2.
        transfer.factor = std::pow(request.ratio, request.exponent);
        result.record = gauge;
        result.record.gaugeDischarge.assign(gauge.steps.size(), nan);
        for (std::size_t i = 0; i < gauge.steps.size(); ++i) {
            FlowStep& step = result.record.steps[i];
            result.record.gaugeDischarge[i] = step.discharge;
            if (!step.gap()) {
                step.discharge = transfer.factor * step.discharge;
                ++transfer.movedDays;
            }
        }
        return result;
    }
    if (section == nullptr) {
        throw Failure(FailureKind::rejectedInput, "MOVE.1 needs the record at the section");
    }
    transfer.common = commonDays(gauge, *section, yearStartMonth);
    const std::size_t withFlow = transfer.common.gauge.size();
    if (withFlow < minimumCommonDays) {
        throw Failure(FailureKind::rejectedInput,
                      section->fileName + ": " + std::to_string(withFlow) +
                          " common days with flow at the section and at the gauge " +
                          gauge.fileName + " (" + std::to_string(transfer.common.zeroDays) +
                          " more of zero flow); MOVE.1 needs at least " +
                          std::to_string(minimumCommonDays));
    }
    transfer.line = fitMove1(transfer.common.gauge, transfer.common.section);
    transfer.section = *section;
    result.record = moveByLine(gauge, *section, *transfer.line, &transfer.outsideRange);

    // What of the section's record the gauge's steps reach.
    std::map<StepKey, double> atSection = valuesByTime(*section);
    // Follows the precedence of moveByLine: a measured section value counts as kept, another gauge
    // value as moved, a gap at both as neither. Each match is erased, so what remains in the map
    // are section values that no gauge step reaches.
    for (const FlowStep& step : gauge.steps) {
        if (atSection.erase(keyOf(gauge, step)) > 0) {
            ++transfer.keptDays;
        } else if (!step.gap()) {
            ++transfer.movedDays;
        }
    }
    transfer.sectionOutside = atSection.size();
    if (transfer.outsideRange > 0) {
        transfer.warnings.push_back(
            std::to_string(transfer.outsideRange) + " of the " +
            std::to_string(transfer.movedDays) + " days moved from " + gauge.fileName +
            " by MOVE.1 lie more than a factor 2 outside the gauge discharges of the common "
            "days (" +
            printedNumber(transfer.line->lowGauge) + " to " +
            printedNumber(transfer.line->highGauge) +
            " m3/s): their discharges at the section are the line extrapolated");
    }
    if (transfer.sectionOutside > 0) {
        transfer.warnings.push_back(std::to_string(transfer.sectionOutside) +
                                    " steps of the record at the section " + section->fileName +
                                    " lie outside the record of " + gauge.fileName +
                                    ": the loads follow that record and leave them out");
    }
    return result;
}

std::string transferLine(const RecordTransfer& transfer) {
    std::string text = "Record moved to the section from the gauge " + transfer.gaugeFile + " ";
    if (transfer.request.method == TransferMethod::areaRatio) {
        return text + "by the ratio of drainage areas: Q_section = R^E Q_gauge = " +
               printedNumber(transfer.factor) + " Q_gauge (R " +
               printedNumber(transfer.request.ratio) + ", E " +
               printedNumber(transfer.request.exponent) + "), " +
               std::to_string(transfer.movedDays) + " days moved, without uncertainty";
    }
    const Move1Line& line = *transfer.line;
    text += "by MOVE.1 (Hirsch 1982) on " + std::to_string(line.days) +
            " common days with flow of " + transfer.request.sectionFile;
    if (transfer.common.zeroDays > 0) {
        text += " (" + std::to_string(transfer.common.zeroDays) + " of zero flow left out)";
    }
    text += ": correlation of the log10 discharges " + printedNumber(line.correlation) +
            ", Q_section = " + printedNumber(line.coefficient) + " Q_gauge^" +
            printedNumber(line.slope) + " (m3/s); " + std::to_string(transfer.keptDays) +
            " days kept as measured at the section, " + std::to_string(transfer.movedDays) +
            " moved, " + std::to_string(transfer.outsideRange) +
            " of them more than a factor 2 outside the common days' " +
            printedNumber(line.lowGauge) + " to " + printedNumber(line.highGauge) + " m3/s";
    return text;
}

} // namespace tallorn
