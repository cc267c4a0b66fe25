/*
 * Turns a flow record and the bedload capacities of its discharges into loads per hydrological
 * year, per discharge class and per formula. computeYield checks its input first, moves it into
 * one YieldResult, and then runs stages that each fill a part of that result and read what earlier
 * ones left there. The summaries need the years and the classes, and the coded shares need the
 * record loads of the summaries. A step finds its capacity through valueOfStep, so steps that
 * repeat a discharge can share one computed value. addMeasuredRanges is a separate pass over a
 * finished result.
 */
#include "analysis/yield/yield.hpp"

#include "core/physical_constants.hpp"
#include "util/error.hpp"
#include "util/line_reader.hpp"
#include "util/number_text.hpp"
#include "util/parallel.hpp"
#include "util/units.hpp"

#include <date/date.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace tallorn {

namespace {

// More classes than this only splits the record into empty ones.
constexpr std::size_t maxClasses = 1'000'000;

[[noreturn]] void refuse(const std::string& what) {
    throw Failure(FailureKind::rejectedInput, what);
}

// Integer division truncates towards zero, which would put times before 1970 on the day after
// their own. The correction makes second -1 fall on day -1, while an exact multiple such as
// -secondsPerDay leaves no remainder and stays on day -1.
std::int64_t floorDays(std::int64_t seconds) {
    std::int64_t days = seconds / secondsPerDay;
    if (seconds % secondsPerDay < 0) {
        --days;
    }
    return days;
}

std::int64_t secondsOf(date::sys_days day) {
    return static_cast<std::int64_t>(day.time_since_epoch().count()) * secondsPerDay;
}

// The hydrological years starting on the 1st of one month.
class HydrologicalYears {
public:
    // The month must be 1 to 12; validate refuses others before an object of this class is made.
    explicit HydrologicalYears(unsigned month) : month_(month) {}

    // The calendar year in which the hydrological year holding `seconds` starts.
    int yearOf(std::int64_t seconds) const {
        const date::year_month_day ymd{date::sys_days{date::days{floorDays(seconds)}}};
        const int year = static_cast<int>(ymd.year());
        // With a start in month 10, 15 March 2001 belongs to year 2000 and 1 October 2001 opens
        // year 2001. With month 1 the comparison never holds and the calendar year results.
        return static_cast<unsigned>(ymd.month()) < month_ ? year - 1 : year;
    }
    // Midnight at the start of the year's first day. The end of a year is taken as startOf(year +
    // 1), so a year includes its start, excludes its end, and neighbouring years leave no second
    // between them.
    std::int64_t startOf(int year) const {
        return secondsOf(date::sys_days{date::year{year} / date::month{month_} / date::day{1}});
    }

private:
    unsigned month_;
};

// The order of the checks matters: sizes and indices come first, because the capacity checks at
// the end, like the computations after them, index these vectors without testing bounds.
void validate(const FlowRecord& record, const RecordCapacities& capacities,
              const YieldOptions& options) {
    if (options.yearStartMonth < 1 || options.yearStartMonth > 12) {
        refuse("the hydrological year cannot start in month " +
               std::to_string(options.yearStartMonth) + " (1 to 12)");
    }
    if (options.classes < 1 || options.classes > maxClasses) {
        refuse("the discharge classes cannot number " + std::to_string(options.classes) +
               " (1 to " + std::to_string(maxClasses) + ")");
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(options.porosity >= 0.0 && options.porosity < 1.0)) {
        refuse("the porosity \"" + roundTripNumber(options.porosity) +
               "\" is not at least 0 and less than 1");
    }
    if (record.steps.empty()) {
        refuse(record.fileName + ": the flow record holds no step");
    }
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        const FlowStep& step = record.steps[i];
        // Time missing between two steps is accepted, an overlap is not. computeYears relies on
        // this order, since it only ever moves forward through the years.
        if (step.duration <= 0 ||
            (i > 0 && step.start < record.steps[i - 1].start + record.steps[i - 1].duration)) {
            refuse(record.fileName + ": the step at " + formatDate(step.start) +
                   " does not follow the one before it with a positive duration");
        }
    }
    if (capacities.valueOfStep.size() != record.steps.size()) {
        refuse("the capacities name the values of " +
               std::to_string(capacities.valueOfStep.size()) + " steps for a record of " +
               std::to_string(record.steps.size()) + " steps");
    }
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        // The index of a gap is left unchecked, so code that uses valueOfStep directly must test
        // gap() first.
        if (!record.steps[i].gap() && !(capacities.valueOfStep[i] < capacities.values)) {
            refuse("the step at " + formatDate(record.steps[i].start) +
                   " has no capacities among the " + std::to_string(capacities.values) + " values");
        }
    }
    const std::vector<FormulaCapacities>& formulas = capacities.formulas;
    for (std::size_t f = 0; f < formulas.size(); ++f) {
        const FormulaCapacities& formula = formulas[f];
        if (formula.slug.empty()) {
            refuse("the capacities of formula " + std::to_string(f + 1) + " have no name");
        }
        for (std::size_t g = 0; g < f; ++g) {
            if (formulas[g].slug == formula.slug) {
                refuse("the capacities of formula \"" + formula.slug + "\" are given twice");
            }
        }
        // perClass holds one entry per size class and value: 3 classes and 200 values need 600
        // entries. A formula without size classes must leave all three vectors empty.
        const std::size_t classes = formula.classLowMm.size();
        if (formula.classHighMm.size() != classes ||
            formula.perClass.size() != classes * capacities.values) {
            refuse("the size classes of formula \"" + formula.slug + "\" do not fit its values");
        }
        for (const auto& [bed, values] :
             {std::pair{"bare", &formula.bare}, std::pair{"armour", &formula.armour}}) {
            if (values->size() != capacities.values) {
                refuse("the " + std::string(bed) + "-bed capacities of formula \"" + formula.slug +
                       "\" hold " + std::to_string(values->size()) + " values, not " +
                       std::to_string(capacities.values));
            }
        }
    }
    // Every capacity a step with data reads; a value no step reads does no harm. A gauge
    // repeats its values, so the capacities are looked at value by value, and only where one is
    // wrong are the steps walked to name the first that reads it.
    const auto acceptable = [](double value) { return std::isfinite(value) && value >= 0.0; };
    bool allAcceptable = true;
    for (const FormulaCapacities& formula : formulas) {
        for (std::size_t k = 0; k < capacities.values && allAcceptable; ++k) {
            allAcceptable = acceptable(formula.bare[k]) && acceptable(formula.armour[k]);
        }
    }
    if (allAcceptable) {
        return;
    }
    // Some value is wrong, but perhaps only one that no step with data reads. In that case this
    // walk ends without refusing and the input is accepted.
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        if (record.steps[i].gap()) {
            continue;
        }
        for (const FormulaCapacities& formula : formulas) {
            for (const auto& [bed, values] :
                 {std::pair{"bare", &formula.bare}, std::pair{"armour", &formula.armour}}) {
                const double value = (*values)[capacities.valueOfStep[i]];
                if (!acceptable(value)) {
                    refuse("the " + std::string(bed) + "-bed capacity \"" + roundTripNumber(value) +
                           "\" of formula \"" + formula.slug + "\" at " +
                           formatDate(record.steps[i].start) +
                           " is not a finite capacity of at least zero");
                }
            }
        }
    }
}

// The share of the load carried in the largest `fraction` of the time: the parts ranked by their
// rate, largest first and in record order among equal rates, the part that crosses the time
// counted pro rata.
double topShare(std::vector<std::pair<double, std::int64_t>>& parts, double fraction,
                std::int64_t dataSeconds, double load) {
    // A load of zero would be divided by below; the negated test also catches NaN.
    if (!(load > 0.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The time is a fraction of the seconds with data, not of the whole year. For 365 daily parts,
    // 1 % is 3.65 days: the three largest parts count whole and the fourth with 0.65 of its
    // duration.
    double remaining = fraction * static_cast<double>(dataSeconds);
    double top = 0.0;
    // The parts are ranked by rate, largest first, and by record order among equal rates: the
    // order of a stable sort. The largest 1 % of a year's time takes a few of its parts, so only
    // the first few ranks are sorted out, and all of them where those do not reach it.
    const auto before = [&parts](std::uint32_t a, std::uint32_t b) {
        // The index as tie-break leaves no two parts equal, so partial_sort and sort, neither of
        // which is stable, still give one definite order.
        return parts[a].first > parts[b].first || (parts[a].first == parts[b].first && a < b);
    };
    std::vector<std::uint32_t> ranked(parts.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
        ranked[k] = static_cast<std::uint32_t>(k);
    }
    constexpr std::size_t firstRanks = 16;
    std::size_t sorted = std::min(firstRanks, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(sorted),
                      ranked.end(), before);
    for (std::size_t k = 0; k < parts.size() && remaining > 0.0; ++k) {
        // The first 16 ranks were not enough, as with 8760 hourly parts, where 1 % is 87.6 of
        // them. Those ranks already hold the largest parts in order, so only the tail needs
        // sorting, and moving `sorted` to the end keeps this from happening again.
        if (k == sorted) {
            std::sort(ranked.begin() + static_cast<std::ptrdiff_t>(k), ranked.end(), before);
            sorted = ranked.size();
        }
        const auto& [rate, seconds] = parts[ranked[k]];
        const double taken = std::min(static_cast<double>(seconds), remaining);
        // In tonnes, to match `load`, which the callers sum with loadInTonnes.
        top += rate * taken / kilogramsPerTonne;
        remaining -= taken;
    }
    return top / load;
}

// Fills result.years in one forward pass over the steps. The record must hold at least one step,
// which validate has ensured.
void computeYears(YieldResult& result) {
    const HydrologicalYears years(result.options.yearStartMonth);
    const std::vector<FlowStep>& steps = result.record.steps;
    const std::size_t formulas = result.capacities.size();
    const int first = years.yearOf(steps.front().start);
    // The last second inside the record decides the last year. Without the -1, a record ending
    // exactly where a year starts would add a year holding none of its time.
    const int last = years.yearOf(steps.back().start + steps.back().duration - 1);
    // Years without data between the first and the last get an entry as well, so that advancing
    // the index by one always means the next year in time.
    for (int year = first; year <= last; ++year) {
        YieldYear entry;
        entry.start = years.startOf(year);
        entry.end = years.startOf(year + 1);
        entry.loads.assign(formulas, BedLoads{});
        result.years.push_back(entry);
    }
    // Per formula, the bare-bed rate of each part of a step inside the year being summed.
    std::vector<std::vector<std::pair<double, std::int64_t>>> rates(formulas);
    // Appends one share per formula and empties the rates for the next year, so it must run
    // exactly once for each year, in order, and only after the year's last part has been added.
    const auto finishYear = [&](std::size_t y) {
        YieldYear& entry = result.years[y];
        for (std::size_t f = 0; f < formulas; ++f) {
            entry.bareTop1PercentShare.push_back(
                topShare(rates[f], 0.01, entry.dataSeconds, entry.loads[f].bare));
            rates[f].clear();
        }
    };
    // The steps follow each other in time, so the year of a step is the one of the step before
    // or a later one.
    std::size_t y = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const FlowStep& step = steps[i];
        if (step.gap()) {
            continue;
        }
        // A step that straddles the start of a year is split pro rata in time.
        const std::int64_t end = step.start + step.duration;
        for (std::int64_t from = step.start; from < end;) {
            // A loop rather than a single test, because missing time can span several years; each
            // one passed over is closed with no load and a share of NaN. The index cannot run past
            // the end, since the last year reaches at least to the end of the last step.
            while (from >= result.years[y].end) {
                finishYear(y);
                ++y;
            }
            YieldYear& entry = result.years[y];
            // A 24-hour step starting at 18:00 on 30 September, with years starting in October,
            // gives 6 hours to the old year and 18 to the new one in two turns of the loop.
            const std::int64_t to = std::min(end, entry.end);
            entry.dataSeconds += to - from;
            const std::uint32_t k = result.valueOfStep[i];
            for (std::size_t f = 0; f < formulas; ++f) {
                const FormulaCapacities& formula = result.capacities[f];
                entry.loads[f].bare += loadInTonnes(formula.bare[k], to - from);
                entry.loads[f].armour += loadInTonnes(formula.armour[k], to - from);
                rates[f].emplace_back(formula.bare[k], to - from);
            }
            from = to;
        }
    }
    // Closes the year that was still open after the last step with data, and any later years that
    // only gaps reach.
    for (; y < result.years.size(); ++y) {
        finishYear(y);
    }
}

// Divides the range from the smallest to the largest discharge into classes of equal width and
// gives each step, whole, to one of them. Every formula uses the same classes.
void computeClasses(YieldResult& result) {
    const std::vector<FlowStep>& steps = result.record.steps;
    double smallest = std::numeric_limits<double>::infinity();
    double largest = -std::numeric_limits<double>::infinity();
    for (const FlowStep& step : steps) {
        if (!step.gap()) {
            smallest = std::min(smallest, step.discharge);
            largest = std::max(largest, step.discharge);
        }
    }
    // Without data the two limits keep their opposite infinities and the classes stay empty, for
    // which effectiveDischarge returns NaN.
    if (!(smallest <= largest)) {
        return; // no step with data
    }
    // A record of one single discharge gets one class of zero width, whose bounds are both that
    // discharge.
    const std::size_t count = smallest == largest ? 1 : result.options.classes;
    const double width = (largest - smallest) / static_cast<double>(count);
    const auto low = [&](std::size_t k) { return smallest + static_cast<double>(k) * width; };
    for (std::size_t k = 0; k < count; ++k) {
        DischargeClass entry;
        entry.low = low(k);
        // The last bound is the largest discharge itself, since the sum in low() may round to
        // slightly beside it. From 2 to 12 m3/s in 5 classes the width is 2 and the bounds are 2,
        // 4, 6, 8, 10 and 12.
        entry.high = k + 1 == count ? largest : low(k + 1);
        entry.loads.assign(result.capacities.size(), BedLoads{});
        result.classes.push_back(entry);
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const FlowStep& step = steps[i];
        if (step.gap()) {
            continue;
        }
        std::size_t k = 0;
        if (width > 0.0) {
            // A first guess that the loops below correct where the division rounds into a
            // neighbouring class. With bounds from 2 to 12 in 5 classes, a discharge of 7 gives
            // 2.5 and so class 2, from 6 to 8. The largest, 12, gives position 5 and is held to
            // class 4, so the last class includes its upper bound. The limit is applied as a
            // double because converting one too large for size_t is undefined.
            const double position = std::floor((step.discharge - smallest) / width);
            k = position <= 0.0 ? 0
                                : std::min(count - 1, static_cast<std::size_t>(std::min(
                                                          position, static_cast<double>(count))));
        }
        // The class is the one whose printed bounds hold the discharge: low <= Q < high.
        while (k > 0 && step.discharge < result.classes[k].low) {
            --k;
        }
        while (k + 1 < count && step.discharge >= result.classes[k + 1].low) {
            ++k;
        }
        DischargeClass& entry = result.classes[k];
        entry.seconds += step.duration;
        for (std::size_t f = 0; f < result.capacities.size(); ++f) {
            const BedLoads load = result.stepLoad(f, i);
            entry.loads[f].bare += load.bare;
            entry.loads[f].armour += load.armour;
        }
    }
}

// The middle of the class that carries the largest load; NaN when no class carries any.
double effectiveDischarge(const std::vector<DischargeClass>& classes, std::size_t f,
                          double BedLoads::*bed) {
    // The pointer to member `bed` selects the bare or the armoured load. Only a strictly larger
    // load replaces the best, so among equal classes the one of lowest discharge is kept.
    const DischargeClass* best = nullptr;
    for (const DischargeClass& entry : classes) {
        if (entry.loads[f].*bed > 0.0 &&
            (best == nullptr || entry.loads[f].*bed > best->loads[f].*bed)) {
            best = &entry;
        }
    }
    return best == nullptr ? std::numeric_limits<double>::quiet_NaN()
                           : (best->low + best->high) / 2.0;
}

// The steps with data in ascending order of discharge, in record order among equal discharges.
// The steps of one value of the capacities share its discharge, so the values are ranked by
// discharge (equal discharges one rank) and the steps dealt out to their ranks in record order:
// the order of a stable sort of the steps, without sorting them. Capacities whose steps of one
// value hold different discharges are sorted step by step.
std::vector<std::size_t> dischargeOrder(const YieldResult& result) {
    const std::vector<FlowStep>& steps = result.record.steps;
    std::vector<double> dischargeOfValue(result.values);
    std::vector<char> seen(result.values, 0);
    std::vector<std::uint32_t> values;
    bool oneDischargeEach = true;
    std::size_t withData = 0;
    // Stops at the first value found with two discharges. The count in withData is then
    // incomplete, but it is read only where the loop ran to its end.
    for (std::size_t i = 0; i < steps.size() && oneDischargeEach; ++i) {
        if (steps[i].gap()) {
            continue;
        }
        ++withData;
        const std::uint32_t k = result.valueOfStep[i];
        // A separate mark is needed because zero is itself a possible discharge and cannot stand
        // for a value not met yet.
        if (seen[k] == 0) {
            seen[k] = 1;
            dischargeOfValue[k] = steps[i].discharge;
            values.push_back(k);
        } else if (!(dischargeOfValue[k] == steps[i].discharge)) {
            oneDischargeEach = false;
        }
    }
    std::vector<std::size_t> order;
    if (!oneDischargeEach) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (!steps[i].gap()) {
                order.push_back(i);
            }
        }
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return steps[a].discharge < steps[b].discharge;
        });
        return order;
    }
    std::sort(values.begin(), values.end(), [&](std::uint32_t a, std::uint32_t b) {
        return dischargeOfValue[a] < dischargeOfValue[b];
    });
    std::vector<std::size_t> rankOfValue(result.values, 0);
    std::vector<std::size_t> start; // per rank, its first place in the order
    for (std::size_t j = 0; j < values.size(); ++j) {
        // A new rank opens only where the discharge rises: values of 5, 5 and 8 m3/s get ranks 0,
        // 0 and 1. Sharing a rank is what keeps steps of equal discharge in record order.
        if (j == 0 || dischargeOfValue[values[j - 1]] < dischargeOfValue[values[j]]) {
            start.push_back(0);
        }
        rankOfValue[values[j]] = start.size() - 1;
    }
    // A counting sort in three passes. `start` first holds the number of steps of each rank, then
    // the first place of each rank, and lastly the next free place. Steps of 8, 5, 8 and 5 m3/s
    // give counts 2 and 2, first places 0 and 2, and the order 1, 3, 0, 2.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i].gap()) {
            ++start[rankOfValue[result.valueOfStep[i]]];
        }
    }
    std::size_t place = 0;
    for (std::size_t& s : start) {
        const std::size_t count = s;
        s = place;
        place += count;
    }
    order.resize(withData);
    // Dealing in record order, and advancing the rank's place with each step, is what makes the
    // result equal to that of a stable sort.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i].gap()) {
            order[start[rankOfValue[result.valueOfStep[i]]]++] = i;
        }
    }
    return order;
}

// The smallest discharge of the record such that the steps at or below it carry at least half of
// the record's load; NaN when the record carries none.
double halfLoadDischarge(const YieldResult& result, const std::vector<std::size_t>& order,
                         std::size_t f, double BedLoads::*bed, double total) {
    // Covers a load of zero and also NaN, for which half the total would mean nothing.
    if (!(total > 0.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const std::vector<FlowStep>& steps = result.record.steps;
    double carried = 0.0;
    for (std::size_t j = 0; j < order.size();) {
        const double discharge = steps[order[j]].discharge;
        // All steps of one discharge are added before the test, because the result speaks of the
        // steps at or below a discharge. Loads of 1, 1 and 4 t at 5, 5 and 8 m3/s reach 2 t at 5,
        // short of the 3 t needed, and so the answer is 8.
        for (; j < order.size() && steps[order[j]].discharge == discharge; ++j) {
            carried += result.stepLoad(f, order[j]).*bed;
        }
        if (carried >= 0.5 * total) {
            return discharge;
        }
    }
    // Reached only when the sum over all steps with data stays below half the total; the largest
    // discharge is then returned.
    return steps[order.back()].discharge;
}

// Needs result.years, result.classes and result.dataSeconds filled already.
void computeSummaries(YieldResult& result) {
    for (const YieldYear& year : result.years) {
        result.completeYears += year.complete() ? 1 : 0;
    }
    // A year with missing data would pull the mean down, so as soon as one year is complete only
    // complete years are averaged. Without any, the record's load is scaled by its time with data:
    // 300 t in 100 days of data counts as 3 t a day over a mean year.
    result.meanAnnualBasis =
        result.completeYears > 0 ? MeanAnnualBasis::completeYears : MeanAnnualBasis::recordRate;
    const double dataDays = static_cast<double>(result.dataSeconds) / secondsPerDay;
    // The order depends on the discharges alone, so it is made once and then only read by the
    // threads that share it.
    const std::vector<std::size_t> order = dischargeOrder(result);
    const std::size_t formulas = result.capacities.size();
    result.summaries.assign(formulas, FormulaSummary{});
    // Each formula's summary from its own sums over the steps in record order, into its own
    // place: the formulas of a long record are shared out to the threads it may use.
    const auto summarise = [&result, &order, dataDays](std::size_t f) {
        FormulaSummary summary;
        summary.slug = result.capacities[f].slug;
        summary.surface = result.capacities[f].surface;
        summary.sampled = result.capacities[f].sampled;
        summary.calibration = result.capacities[f].calibration;
        summary.thresholdDischarge = result.capacities[f].thresholdDischarge;
        // Both beds in one pass over the steps, each summed in record order.
        BedLoads beyond;
        BedLoads walls;
        for (std::size_t i = 0; i < result.record.steps.size(); ++i) {
            const BedLoads load = result.stepLoad(f, i);
            summary.bare.record += load.bare;
            summary.armour.record += load.armour;
            if (result.beyondSurvey(i)) {
                beyond.bare += load.bare;
                beyond.armour += load.armour;
            }
            if (result.onWalls(i)) {
                walls.bare += load.bare;
                walls.armour += load.armour;
            }
        }
        // Without a survey top discharge the three shares keep the values they were created with.
        // Otherwise the terrain takes what the walls leave of the load beyond the survey: 10 t
        // beyond it, 4 t of them on walls, in a record of 50 t give 0.2, 0.08 and 0.12.
        if (!std::isnan(result.surveyTopDischarge)) {
            if (summary.bare.record > 0.0) {
                summary.bare.shareBeyondSurvey = beyond.bare / summary.bare.record;
                summary.bare.shareOnWalls = walls.bare / summary.bare.record;
                summary.bare.shareOnTerrain = (beyond.bare - walls.bare) / summary.bare.record;
            }
            if (summary.armour.record > 0.0) {
                summary.armour.shareBeyondSurvey = beyond.armour / summary.armour.record;
                summary.armour.shareOnWalls = walls.armour / summary.armour.record;
                summary.armour.shareOnTerrain =
                    (beyond.armour - walls.armour) / summary.armour.record;
            }
        }
        // Each summary is paired with the member holding its loads, so both beds go through the
        // same steps.
        for (const auto& [target, bed] : {std::pair{&summary.bare, &BedLoads::bare},
                                          std::pair{&summary.armour, &BedLoads::armour}}) {
            if (result.meanAnnualBasis == MeanAnnualBasis::completeYears) {
                double sum = 0.0;
                for (const YieldYear& year : result.years) {
                    // Incomplete years add zero here and are absent from the divisor as well.
                    sum += year.complete() ? year.loads[f].*bed : 0.0;
                }
                target->meanAnnual = sum / static_cast<double>(result.completeYears);
            } else {
                target->meanAnnual = target->record * daysPerMeanYear / dataDays;
            }
            target->effectiveDischarge = effectiveDischarge(result.classes, f, bed);
            target->halfLoadDischarge = halfLoadDischarge(result, order, f, bed, target->record);
        }
        result.summaries[f] = std::move(summary);
    };
    constexpr std::size_t leastSteps = 4096;
    // A short record is worked in one part. Otherwise there are no more parts than formulas, and
    // at least one even when the thread count or the number of formulas is zero, because the loop
    // below uses the number of parts as its stride and would never advance with zero.
    const std::size_t parts =
        result.record.steps.size() < leastSteps
            ? 1
            : std::max<std::size_t>(1, std::min<std::size_t>(result.options.threads, formulas));
    runInParts(parts, [&](std::size_t p) {
        // Each part takes every parts-th formula: with 5 formulas in 2 parts, the first takes 0, 2
        // and 4 and the second 1 and 3. No formula is summarised twice, so no two parts write to
        // the same summary.
        for (std::size_t f = p; f < formulas; f += parts) {
            summarise(f);
        }
    });
}

// A record that holds a reading with the flag P, refused naming the first and the count.
void refuseProvisional(const FlowRecord& record) {
    std::size_t first = record.steps.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        if (!record.steps[i].gap() && record.provisional(i)) {
            // Kept only while the count is still zero, hence before the increment. The loop runs
            // on to the end because the message also gives the total, which includes this first
            // reading.
            first = count == 0 ? i : first;
            ++count;
        }
    }
    if (count > 0) {
        throw Failure(FailureKind::rejectedInput,
                      record.fileName + ", line " + std::to_string(record.steps[first].line) +
                          ": the reading of " + record.dateText(first) + " is provisional (code " +
                          inQuotes(record.codeText(first)) + "), as are " + std::to_string(count) +
                          " readings of the record in all; refused (--codes refuse-provisional)");
    }
}

// The shares of each formula's load on provisional and on estimated readings, and the warnings
// of those above codedShareWarned.
void computeCodedShares(YieldResult& result) {
    const FlowRecord& record = result.record;
    // A record with fewer than two entries in `codes`, or the policy to ignore them, leaves the
    // shares as they were created and gives no warning.
    result.coded = result.options.codes != DataCodePolicy::ignore && record.codes.size() > 1;
    if (!result.coded) {
        return;
    }
    for (std::size_t f = 0; f < result.summaries.size(); ++f) {
        FormulaSummary& summary = result.summaries[f];
        // Summed in record order, as the record's load is.
        BedLoads provisional;
        BedLoads estimated;
        for (std::size_t i = 0; i < record.steps.size(); ++i) {
            // Leaves out gaps and readings without a flag before their load is worked out, as they
            // add to neither sum.
            if (record.steps[i].gap() || record.codeFlags[record.steps[i].code] == 0) {
                continue;
            }
            const BedLoads load = result.stepLoad(f, i);
            if (record.provisional(i)) {
                provisional.bare += load.bare;
                provisional.armour += load.armour;
            }
            // Tested independently of the provisional flag: a reading with both counts in both
            // shares, so the two need not add up to at most 1.
            if (record.estimated(i)) {
                estimated.bare += load.bare;
                estimated.armour += load.armour;
            }
        }
        for (const auto& [bed, onProvisional, onEstimated] :
             {std::tuple{&summary.bare, provisional.bare, estimated.bare},
              std::tuple{&summary.armour, provisional.armour, estimated.armour}}) {
            if (bed->record > 0.0) {
                bed->shareProvisional = onProvisional / bed->record;
                bed->shareEstimated = onEstimated / bed->record;
            }
        }
        // The shares are filled under every policy that gets this far, the warnings only under
        // `warn`.
        if (result.options.codes != DataCodePolicy::warn) {
            continue;
        }
        // For a formula of this kind the warning speaks of the load without naming a bed. The
        // shares tested are those of the bare bed in either case.
        const bool oneBedOnly = summary.surface || summary.sampled;
        for (const auto& [share, what] :
             {std::pair{summary.bare.shareProvisional, "provisional readings (data code P)"},
              std::pair{summary.bare.shareEstimated, "estimated readings (data code e)"}}) {
            if (share > codedShareWarned) {
                result.warnings.push_back(
                    printedNumber(100.0 * share) + " % of the " +
                    (oneBedOnly ? std::string() : std::string("bare-bed ")) + "load of " +
                    summary.slug +
                    (summary.calibration.empty() ? "" : " (" + summary.calibration + ")") +
                    " over " + record.fileName + " rests on " + what);
            }
        }
    }
}

} // namespace

// For capacities computed separately for each step: value i belongs to step i, and nothing is
// shared between steps. The vectors of each formula must then hold one entry per step, which
// validate checks later on.
RecordCapacities RecordCapacities::stepByStep(std::size_t steps,
                                              std::vector<FormulaCapacities> formulas) {
    RecordCapacities capacities;
    capacities.valueOfStep.resize(steps);
    for (std::size_t i = 0; i < steps; ++i) {
        capacities.valueOfStep[i] = static_cast<std::uint32_t>(i);
    }
    capacities.formulas = std::move(formulas);
    capacities.values = steps;
    return capacities;
}

// Takes the record and the capacities by value, so a caller that moves them in avoids a copy. Both
// are checked in full before anything is moved, and after the moves only the copies inside
// `result` may be read.
YieldResult computeYield(FlowRecord record, RecordCapacities capacities,
                         const YieldOptions& options) {
    validate(record, capacities, options);
    if (options.codes == DataCodePolicy::refuseProvisional) {
        refuseProvisional(record);
    }
    YieldResult result;
    result.options = options;
    result.record = std::move(record);
    result.capacities = std::move(capacities.formulas);
    result.valueOfStep = std::move(capacities.valueOfStep);
    result.values = capacities.values;
    result.surveyTopDischarge = capacities.surveyTopDischarge;
    result.sectionTopDischarge = capacities.sectionTopDischarge;
    for (std::size_t i = 0; i < result.record.steps.size(); ++i) {
        const FlowStep& step = result.record.steps[i];
        // The totals are set before the stages run, since computeSummaries turns dataSeconds into
        // the days it scales by.
        result.dataSeconds += step.gap() ? 0 : step.duration;
        result.secondsBeyondSurvey += result.beyondSurvey(i) ? step.duration : 0;
        if (!step.gap()) {
            result.largestDischarge = std::max(result.largestDischarge, step.discharge);
        }
    }
    computeYears(result);
    computeClasses(result);
    computeSummaries(result);
    computeCodedShares(result);
    return result;
}

// Names the one bed of a formula, with `surface` taking precedence if both marks are set. Returns
// null for a formula with neither, so callers must test the result before using it as text.
const char* oneBed(const FormulaCapacities& formula) {
    return formula.surface ? "surface" : formula.sampled ? "sampled" : nullptr;
}

// Needs the summaries of computeYield, since each share is divided by the record load found there.
// Calling it again replaces the shares for any limit that is not NaN.
void addMeasuredRanges(YieldResult& result, double largestSampled, double largestGauged) {
    result.largestSampledDischarge = largestSampled;
    result.largestGaugedDischarge = largestGauged;
    for (std::size_t f = 0; f < result.summaries.size(); ++f) {
        FormulaSummary& summary = result.summaries[f];
        for (const auto& [above, largest] :
             {std::pair{&BedSummary::shareAboveSampled, largestSampled},
              std::pair{&BedSummary::shareAboveGauged, largestGauged}}) {
            // A limit of NaN means there is none to compare with; its shares are left untouched.
            if (std::isnan(largest)) {
                continue;
            }
            // Summed in record order, as the record's load is.
            BedLoads load;
            for (std::size_t i = 0; i < result.record.steps.size(); ++i) {
                const FlowStep& step = result.record.steps[i];
                // Strictly above: with a limit of 10 m3/s, of steps at 5, 10 and 12 only the one
                // at 12 counts.
                if (!step.gap() && step.discharge > largest) {
                    const BedLoads l = result.stepLoad(f, i);
                    load.bare += l.bare;
                    load.armour += l.armour;
                }
            }
            for (const auto& [bed, carried] :
                 {std::pair{&summary.bare, load.bare}, std::pair{&summary.armour, load.armour}}) {
                // `above` points to the share that belongs to the current limit, so the same code
                // fills both. A bed without load gets NaN instead of a division by zero.
                bed->*above = bed->record > 0.0 ? carried / bed->record
                                                : std::numeric_limits<double>::quiet_NaN();
            }
        }
    }
}

} // namespace tallorn
