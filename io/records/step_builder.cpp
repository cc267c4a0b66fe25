#include "io/records/step_builder.hpp"

#include "io/records/record_numbers.hpp"
#include "util/units.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <system_error>
#include <utility>

namespace tallorn {

namespace {

// The most common interval between two values, the shortest of those equally common.
std::int64_t mostCommonInterval(const std::vector<FlowStep>& values) {
    // A gauge keeps its step for long runs of values: the intervals are counted run by run, and
    // only the runs are sorted by their interval and their counts summed.
    std::vector<std::pair<std::int64_t, std::size_t>> runs;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const std::int64_t interval = values[i].start - values[i - 1].start;
        if (runs.empty() || runs.back().first != interval) {
            runs.emplace_back(interval, 0);
        }
        ++runs.back().second;
    }
    if (runs.size() == 1) {
        return runs.front().first;
    }
    std::sort(runs.begin(), runs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::int64_t best = runs.front().first;
    std::size_t bestCount = 0;
    for (std::size_t i = 0; i < runs.size();) {
        std::size_t count = 0;
        std::size_t j = i;
        for (; j < runs.size() && runs[j].first == runs[i].first; ++j) {
            count += runs[j].second;
        }
        if (count > bestCount) {
            best = runs[i].first;
            bestCount = count;
        }
        i = j;
    }
    return best;
}

} // namespace

StepBuilder::StepBuilder(const LineReader& lines, const FlowRecordOptions& options)
    : lines_(&lines), linePlaces_(std::in_place, lines), places_(&*linePlaces_), options_(options) {
}

StepBuilder::StepBuilder(const ValuePlaces& places, const FlowRecordOptions& options)
    : places_(&places), valuePlaces_(&places), options_(options) {}

void StepBuilder::reserveFor(std::size_t bytes) {
    values_.reserve(std::min(bytes / 11 + 1, options_.maxSteps));
}

void StepBuilder::takeColumn(const std::string& name, std::uint64_t headerLine,
                             std::string_view unitText) {
    record_.column = name;
    DischargeUnit unit = options_.unit;
    const NamedUnit named = unitOfName(unitText);
    if (!named.unit && !named.stated.empty()) {
        refuseAt(headerLine, "the discharge column " + inQuotes(name) + " states the unit " +
                                 inQuotes(named.stated) +
                                 ", not a unit of discharge: a record's discharge is read in " +
                                 dischargeUnitList());
    }
    if (unit == DischargeUnit::fromColumnName) {
        if (!named.unit) {
            refuseAt(headerLine, "the discharge column " + inQuotes(name) +
                                     " does not name its unit; give --units m3/s or --units cfs");
        }
        unit = *named.unit;
    } else if (named.unit && *named.unit != unit) {
        refuseAt(headerLine, "the discharge column " + inQuotes(name) + " names its unit as " +
                                 unitName(*named.unit) + ", but --units gives " + unitName(unit));
    }
    record_.unit = unit;
    factor_ = toCubicMetresPerSecond(unit);
}

template <typename Refuse>
std::int64_t StepBuilder::startOf(const Moment& moment, const std::optional<ReadingZone>& zone,
                                  const Refuse& refuseReading) {
    // Dates that name their UTC offset are compared in UTC and kept in the local standard time
    // of the first, so that the hour the clocks go back in autumn follows the hour before it.
    if (values_.empty()) {
        zoned_ = moment.offset.has_value();
        standardOffset_ = zone ? zone->standardOffset : moment.offset.value_or(0);
        zoneText_ = zone ? std::string(zone->standardName) : std::string(moment.offsetText);
        zoneSeparator_ = zone ? zone->separator : 'T';
    } else if (moment.offset.has_value() != zoned_) {
        refuseReading(zoned_ ? " names no UTC offset, unlike " : " names a UTC offset, unlike ",
                      values_.back(), ": the dates of a record name their offset, all or none");
    }
    const std::int64_t start =
        zoned_ ? moment.seconds - *moment.offset + standardOffset_ : moment.seconds;
    if (!values_.empty() && start <= values_.back().start) {
        const FlowStep& previous = values_.back();
        refuseReading(start == previous.start ? " repeats " : " goes back before ", previous, "");
    }
    return start;
}

std::int64_t StepBuilder::timeOf(Moment moment, std::string_view dateText,
                                 const std::optional<ReadingZone>& zone) {
    if (zone) {
        moment.offset = zone->offset;
    }
    const std::int64_t start =
        startOf(moment, zone,
                [&](std::string_view relation, const FlowStep& previous, std::string_view tail) {
                    refuse("the date " + inQuotes(dateText) + std::string(relation) +
                           inQuotes(previousDate()) + " of line " + std::to_string(previous.line) +
                           std::string(tail));
                });
    anyTime_ = anyTime_ || moment.hasTime;
    // Kept in strings of their own whose room serves every line; a record writes its dates
    // alike, so the bytes are copied over those of the same length.
    std::string& kept = dates_[pending_];
    if (kept.size() == dateText.size()) {
        std::copy(dateText.begin(), dateText.end(), kept.begin());
    } else {
        kept.assign(dateText);
    }
    return start;
}

void StepBuilder::push(std::int64_t start, double discharge, std::string_view code) {
    FlowStep step{start, 0, discharge, lines_->number()};
    step.code = codeIndex(code);
    values_.push_back(step);
    if (zoned_) {
        texts_.push_back(dates_[pending_]);
    }
    pending_ = 1 - pending_; // the date just taken is the previous one from here on
}

void StepBuilder::add(std::int64_t start, std::string_view field, bool decimalComma,
                      std::string_view code) {
    if (values_.size() == options_.maxSteps) {
        // Refused while reading, before a file of endless lines fills the memory.
        refuse("the record holds more than " + std::to_string(options_.maxSteps) + " values");
    }
    push(start, discharge(field, decimalComma), code);
}

void StepBuilder::addMissing(std::int64_t start, std::string_view code) {
    if (values_.size() == options_.maxSteps) {
        refuse("the record holds more than " + std::to_string(options_.maxSteps) + " values");
    }
    ++record_.gapValues;
    push(start, std::numeric_limits<double>::quiet_NaN(), code);
}

void StepBuilder::takeValues(const std::string& name) {
    record_.column = name;
    record_.unit = DischargeUnit::cubicMetresPerSecond;
    factor_ = toCubicMetresPerSecond(record_.unit);
}

std::int64_t StepBuilder::timeOfValue(const Moment& moment, std::uint64_t number) {
    // The dates are written only for a message.
    const std::int64_t start =
        startOf(moment, std::nullopt,
                [&](std::string_view relation, const FlowStep& previous, std::string_view tail) {
                    refuseAt(number, "the date " + inQuotes(valuePlaces_->dateText(number)) +
                                         std::string(relation) +
                                         inQuotes(valuePlaces_->dateText(previous.line)) +
                                         places_->ofReading(previous.line) + std::string(tail));
                });
    anyTime_ = anyTime_ || moment.hasTime;
    return start;
}

void StepBuilder::addValue(std::int64_t start, double discharge, std::uint64_t number) {
    if (values_.size() == options_.maxSteps) {
        refuseAt(number,
                 "the record holds more than " + std::to_string(options_.maxSteps) + " values");
    }
    double converted = std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(discharge)) {
        ++record_.gapValues;
    } else {
        // The checks and the arithmetic of a discharge read from a line, on the double itself.
        const auto written = [&] {
            std::array<char, 32> digits{};
            const auto end =
                std::to_chars(digits.data(), digits.data() + digits.size(), discharge).ptr;
            return inQuotes(
                std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
        };
        if (!std::isfinite(discharge)) {
            refuseAt(number, "the discharge " + written() + " is not a finite number");
        }
        if (discharge < 0.0) {
            refuseAt(number, "the discharge " + written() + " is negative");
        }
        converted = (discharge + 0.0) * factor_.multiplier / factor_.divisor;
    }
    FlowStep step{start, 0, converted, number};
    values_.push_back(step);
    if (zoned_) {
        texts_.push_back(valuePlaces_->dateText(number));
    }
}

std::uint32_t StepBuilder::codeIndex(std::string_view code) {
    // A record keeps its code for long runs: the code of the reading before is looked at first.
    if (code == previousCode_) {
        return previousCodeIndex_;
    }
    std::uint32_t index = 0;
    const auto found = codeIndices_.find(code);
    if (found != codeIndices_.end()) {
        index = found->second;
    } else {
        index = static_cast<std::uint32_t>(record_.codes.size());
        record_.codes.emplace_back(code);
        record_.codeFlags.push_back(codeFlagsOf(code));
        codeIndices_.emplace(std::string(code), index);
    }
    previousCode_ = std::string(code);
    previousCodeIndex_ = index;
    return index;
}

double StepBuilder::discharge(std::string_view field, bool decimalComma) {
    if (namesInfinity(field)) {
        refuse("the discharge " + inQuotes(field) + " is not a finite number");
    }
    // A record separated by semicolons, as European spreadsheets export it, writes its numbers
    // with a decimal comma; every other record with a decimal point.
    const bool commaFile = decimalComma;
    const char point = commaFile ? ',' : '.';
    const char otherPoint = commaFile ? '.' : ',';
    // A decimal mark between two digits is one of the other mark somewhere in the field.
    if (field.find(otherPoint) != std::string_view::npos &&
        (holdsDecimalMark(field, otherPoint) || isDecimalNumber(field, otherPoint))) {
        refuse(commaFile ? "decimal point in " + inQuotes(field) +
                               ": a record separated by semicolons writes numbers with a "
                               "decimal comma"
                         : decimalCommaRefused(field));
    }
    if (!isDecimalNumber(field, point)) {
        ++record_.gapValues;
        return std::numeric_limits<double>::quiet_NaN();
    }
    // from_chars takes no '+' and no decimal comma: only such a number is copied to be read.
    std::string_view number = field.front() == '+' ? field.substr(1) : field;
    if (commaFile && number.find(',') != std::string_view::npos) {
        numberText_.assign(number);
        std::replace(numberText_.begin(), numberText_.end(), ',', '.');
        number = numberText_;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too small to represent reads as no flow; too large is a fault of the file.
        const auto exponent = number.find_first_of("eE");
        if (exponent == std::string_view::npos || number[exponent + 1] != '-') {
            refuse("the discharge " + inQuotes(field) + " is not a finite number");
        }
        value = 0.0;
    } else if (error != std::errc() || end != number.data() + number.size()) {
        refuse("the discharge " + inQuotes(field) + " is not a number");
    }
    if (value < 0.0) {
        refuse("the discharge " + inQuotes(field) + " is negative");
    }
    const double converted = (value + 0.0) * factor_.multiplier / factor_.divisor;
    if (!std::isfinite(converted)) {
        refuse("the discharge " + inQuotes(field) + " is not a finite number");
    }
    return converted;
}

void StepBuilder::buildSteps() {
    const bool anyDischarge =
        std::any_of(values_.begin(), values_.end(), [](const FlowStep& v) { return !v.gap(); });
    if (!anyDischarge) {
        refuseFile("holds no discharge, only gaps (" + places_->count(values_.size()) + ")");
    }
    record_.datesOnly = !anyTime_;
    if (values_.size() == 1 && !record_.datesOnly) {
        refuseAt(values_.front().line, "a record of one value at a time of day gives no time step");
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
            places_->place(values_[longest].line) + ": " + std::to_string(longIntervals) +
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
    if (!zoned_) {
        // The values are moved to their places among the gaps within their own vector, the last
        // first, rather than copied to a fresh one: each value's place lies at or after its own.
        const std::size_t n = values_.size();
        values_.resize(static_cast<std::size_t>(total));
        std::size_t place = values_.size();
        std::int64_t nextStart = 0;
        for (std::size_t i = n; i-- > 0;) {
            FlowStep value = values_[i];
            const std::int64_t interval =
                i + 1 == n ? std::min(base, maxStep) : nextStart - value.start;
            nextStart = value.start;
            const std::int64_t end = value.start + interval;
            value.duration = std::min(interval, maxStep);
            std::size_t gaps = 0;
            for (std::int64_t t = value.start + value.duration; t < end; t += base) {
                ++gaps;
            }
            place -= gaps + 1;
            values_[place] = value;
            std::size_t at = place + 1;
            for (std::int64_t t = value.start + value.duration; t < end; t += base) {
                values_[at++] = FlowStep{t, std::min(base, end - t),
                                         std::numeric_limits<double>::quiet_NaN(), 0};
            }
            record_.missingDates += gaps;
        }
        record_.steps = std::move(values_);
        return;
    }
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

FlowRecord StepBuilder::finish() {
    record_.fileName = places_->fileName();
    if (values_.empty()) {
        refuseFile("holds no record: no data line after the header line");
    }
    buildSteps();
    return std::move(record_);
}

} // namespace tallorn
