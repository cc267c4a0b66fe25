#include "analysis/yield/yield.hpp"

#include "core/physical_constants.hpp"

#include "io/tables/csv_table.hpp"
#include "util/error.hpp"
#include "util/line_reader.hpp"
#include "util/number_text.hpp"
#include "util/units.hpp"

#include <date/date.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <tuple>
#include <utility>

namespace tallorn {

namespace {

// More classes than this only splits the record into empty ones.
constexpr std::size_t maxClasses = 1'000'000;

[[noreturn]] void refuse(const std::string& what) {
    throw Failure(FailureKind::rejectedInput, what);
}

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
    explicit HydrologicalYears(unsigned month) : month_(month) {}

    // The calendar year in which the hydrological year holding `seconds` starts.
    int yearOf(std::int64_t seconds) const {
        const date::year_month_day ymd{date::sys_days{date::days{floorDays(seconds)}}};
        const int year = static_cast<int>(ymd.year());
        return static_cast<unsigned>(ymd.month()) < month_ ? year - 1 : year;
    }
    std::int64_t startOf(int year) const {
        return secondsOf(date::sys_days{date::year{year} / date::month{month_} / date::day{1}});
    }

private:
    unsigned month_;
};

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
    if (!(options.porosity >= 0.0 && options.porosity < 1.0)) {
        refuse("the porosity \"" + roundTripNumber(options.porosity) +
               "\" is not at least 0 and less than 1");
    }
    if (record.steps.empty()) {
        refuse(record.fileName + ": the flow record holds no step");
    }
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        const FlowStep& step = record.steps[i];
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
    // Every capacity a step with data reads; a value no step reads does no harm.
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        if (record.steps[i].gap()) {
            continue;
        }
        for (const FormulaCapacities& formula : formulas) {
            for (const auto& [bed, values] :
                 {std::pair{"bare", &formula.bare}, std::pair{"armour", &formula.armour}}) {
                const double value = (*values)[capacities.valueOfStep[i]];
                if (!(std::isfinite(value) && value >= 0.0)) {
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
    if (!(load > 0.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    std::stable_sort(parts.begin(), parts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    double remaining = fraction * static_cast<double>(dataSeconds);
    double top = 0.0;
    for (std::size_t k = 0; k < parts.size() && remaining > 0.0; ++k) {
        const auto& [rate, seconds] = parts[k];
        const double taken = std::min(static_cast<double>(seconds), remaining);
        top += rate * taken / kilogramsPerTonne;
        remaining -= taken;
    }
    return top / load;
}

void computeYears(YieldResult& result) {
    const HydrologicalYears years(result.options.yearStartMonth);
    const std::vector<FlowStep>& steps = result.record.steps;
    const std::size_t formulas = result.capacities.size();
    const int first = years.yearOf(steps.front().start);
    const int last = years.yearOf(steps.back().start + steps.back().duration - 1);
    for (int year = first; year <= last; ++year) {
        YieldYear entry;
        entry.start = years.startOf(year);
        entry.end = years.startOf(year + 1);
        entry.loads.assign(formulas, BedLoads{});
        result.years.push_back(entry);
    }
    // Per formula, the bare-bed rate of each part of a step inside the year being summed.
    std::vector<std::vector<std::pair<double, std::int64_t>>> rates(formulas);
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
            while (from >= result.years[y].end) {
                finishYear(y);
                ++y;
            }
            YieldYear& entry = result.years[y];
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
    for (; y < result.years.size(); ++y) {
        finishYear(y);
    }
}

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
    if (!(smallest <= largest)) {
        return; // no step with data
    }
    const std::size_t count = smallest == largest ? 1 : result.options.classes;
    const double width = (largest - smallest) / static_cast<double>(count);
    const auto low = [&](std::size_t k) { return smallest + static_cast<double>(k) * width; };
    for (std::size_t k = 0; k < count; ++k) {
        DischargeClass entry;
        entry.low = low(k);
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
std::vector<std::size_t> dischargeOrder(const std::vector<FlowStep>& steps) {
    std::vector<std::size_t> order;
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

// The smallest discharge of the record such that the steps at or below it carry at least half of
// the record's load; NaN when the record carries none.
double halfLoadDischarge(const YieldResult& result, const std::vector<std::size_t>& order,
                         std::size_t f, double BedLoads::*bed, double total) {
    if (!(total > 0.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const std::vector<FlowStep>& steps = result.record.steps;
    double carried = 0.0;
    for (std::size_t j = 0; j < order.size();) {
        const double discharge = steps[order[j]].discharge;
        for (; j < order.size() && steps[order[j]].discharge == discharge; ++j) {
            carried += result.stepLoad(f, order[j]).*bed;
        }
        if (carried >= 0.5 * total) {
            return discharge;
        }
    }
    return steps[order.back()].discharge;
}

void computeSummaries(YieldResult& result) {
    for (const YieldYear& year : result.years) {
        result.completeYears += year.complete() ? 1 : 0;
    }
    result.meanAnnualBasis =
        result.completeYears > 0 ? MeanAnnualBasis::completeYears : MeanAnnualBasis::recordRate;
    const double dataDays = static_cast<double>(result.dataSeconds) / secondsPerDay;
    const std::vector<std::size_t> order = dischargeOrder(result.record.steps);
    for (std::size_t f = 0; f < result.capacities.size(); ++f) {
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
        for (const auto& [target, bed] : {std::pair{&summary.bare, &BedLoads::bare},
                                          std::pair{&summary.armour, &BedLoads::armour}}) {
            if (result.meanAnnualBasis == MeanAnnualBasis::completeYears) {
                double sum = 0.0;
                for (const YieldYear& year : result.years) {
                    sum += year.complete() ? year.loads[f].*bed : 0.0;
                }
                target->meanAnnual = sum / static_cast<double>(result.completeYears);
            } else {
                target->meanAnnual = target->record * daysPerMeanYear / dataDays;
            }
            target->effectiveDischarge = effectiveDischarge(result.classes, f, bed);
            target->halfLoadDischarge = halfLoadDischarge(result, order, f, bed, target->record);
        }
        result.summaries.push_back(summary);
    }
}

void numberOrEmpty(CsvTable& table, double value) {
    if (std::isnan(value)) {
        table.emptyCell();
    } else {
        table.cell(value);
    }
}

double days(std::int64_t seconds) {
    return static_cast<double>(seconds) / secondsPerDay;
}

// The column names with one column per formula and suffix after them. A formula of one bed (the
// surface, the samples') has its "_bare" columns named after that bed and no "_armour" ones.
std::vector<std::string> withFormulas(const std::vector<FormulaCapacities>& formulas,
                                      std::vector<std::string> columns,
                                      std::initializer_list<const char*> suffixes) {
    for (const FormulaCapacities& formula : formulas) {
        for (const std::string suffix : suffixes) {
            if (oneBed(formula) == nullptr) {
                columns.push_back(formula.slug + suffix);
            } else if (suffix.rfind("_bare", 0) == 0) {
                columns.push_back(formula.slug + "_" + oneBed(formula) + suffix.substr(5));
            }
        }
    }
    return columns;
}

// The cells of step `i`, a step with data, that follow its discharge: per formula the two
// capacities and the two loads (the surface's one and one), joined by commas.
std::string capacityCells(const YieldResult& result, std::size_t i) {
    std::string text;
    const auto add = [&text](double number) {
        text += text.empty() ? "" : ",";
        appendRoundTripNumber(text, number);
    };
    for (std::size_t f = 0; f < result.capacities.size(); ++f) {
        const BedLoads load = result.stepLoad(f, i);
        if (oneBed(result.capacities[f]) != nullptr) {
            add(result.bareCapacity(f, i));
            add(load.bare);
            continue;
        }
        for (const double number :
             {result.bareCapacity(f, i), result.armourCapacity(f, i), load.bare, load.armour}) {
            add(number);
        }
    }
    return text;
}

// The table of every step: its date as the record writes it, its discharge (for a record moved
// from another gauge, also the gauge's) and per formula the two capacities and the two loads; a
// gap has only its date.
CsvTable stepsTable(const YieldResult& result) {
    const std::vector<double>& gauge = result.record.gaugeDischarge;
    const bool moved = !gauge.empty();
    std::vector<std::string> leading = {"date", "discharge_m3s"};
    if (moved) {
        leading.emplace_back("gauge_discharge_m3s");
    }
    std::vector<std::string> columns = withFormulas(
        result.capacities, leading, {"_bare_kg_s", "_armour_kg_s", "_bare_t", "_armour_t"});
    const std::size_t capacityColumns = columns.size() - leading.size();
    if (result.coded) {
        columns.emplace_back("code"); // the reading's data code as the record writes it
    }
    CsvTable table(std::move(columns));
    // The capacities and loads of a step follow from its value of the capacities and its
    // duration alone. A gauge repeats its daily means, so the text of a value's cells is made for
    // the first step of it and made anew only for a step of another duration.
    std::vector<std::string> cellsOfValue(result.values);
    std::vector<std::int64_t> durationOfValue(result.values, 0); // 0: no text made yet
    for (std::size_t i = 0; i < result.record.steps.size(); ++i) {
        const FlowStep& step = result.record.steps[i];
        table.row();
        table.cell(result.record.dateText(i));
        if (step.gap()) {
            for (std::size_t c = 1; c < leading.size() + capacityColumns; ++c) {
                table.emptyCell();
            }
        } else {
            table.cell(step.discharge);
            if (moved) {
                if (std::isnan(gauge[i])) {
                    table.emptyCell();
                } else {
                    table.cell(gauge[i]);
                }
            }
            const std::uint32_t k = result.valueOfStep[i];
            if (durationOfValue[k] != step.duration) {
                cellsOfValue[k] = capacityCells(result, i);
                durationOfValue[k] = step.duration;
            }
            table.formattedCells(cellsOfValue[k], capacityColumns);
        }
        if (result.coded) {
            table.cell(result.record.codeText(i));
        }
    }
    return table;
}

CsvTable yearsTable(const YieldResult& result) {
    const std::vector<FormulaCapacities>& formulas = result.capacities;
    // Bulk volume of a deposit of `t` tonnes of grains of density `density`: solid volume over
    // the share of solids.
    const auto bulkVolume = [&](double t, double density) {
        return t * kilogramsPerTonne / density / (1.0 - result.options.porosity);
    };
    CsvTable years(withFormulas(
        formulas, {"year_start", "year_end", "days_with_data", "days_missing", "complete"},
        {"_bare_t", "_bare_m3", "_armour_t", "_armour_m3", "_bare_top1pct_share"}));
    for (const YieldYear& year : result.years) {
        years.row();
        years.cell(formatDate(year.start));
        years.cell(formatDate(year.end - secondsPerDay));
        years.cell(days(year.dataSeconds));
        years.cell(days(year.end - year.start - year.dataSeconds));
        years.cell(std::string(year.complete() ? "yes" : "no"));
        for (std::size_t f = 0; f < formulas.size(); ++f) {
            years.cell(year.loads[f].bare);
            years.cell(bulkVolume(year.loads[f].bare, formulas[f].grainDensity));
            if (oneBed(formulas[f]) == nullptr) {
                years.cell(year.loads[f].armour);
                years.cell(bulkVolume(year.loads[f].armour, formulas[f].grainDensity));
            }
            numberOrEmpty(years, year.bareTop1PercentShare[f]);
        }
    }

    return years;
}

CsvTable classesTable(const YieldResult& result) {
    const std::vector<FormulaCapacities>& formulas = result.capacities;
    CsvTable classes(withFormulas(formulas, {"class_low_m3s", "class_high_m3s", "days"},
                                  {"_bare_t", "_armour_t"}));
    for (const DischargeClass& entry : result.classes) {
        classes.row();
        classes.cell(entry.low);
        classes.cell(entry.high);
        classes.cell(days(entry.seconds));
        for (std::size_t f = 0; f < formulas.size(); ++f) {
            classes.cell(entry.loads[f].bare);
            if (oneBed(formulas[f]) == nullptr) {
                classes.cell(entry.loads[f].armour);
            }
        }
    }

    return classes;
}

CsvTable summaryTable(const YieldResult& result) {
    std::vector<std::string> columns = {"formula",
                                        "bed",
                                        "mean_annual_t",
                                        "record_t",
                                        "effective_discharge_m3s",
                                        "half_load_discharge_m3s",
                                        "threshold_discharge_m3s",
                                        "porosity",
                                        "mean_annual_basis",
                                        "complete_years",
                                        "days_beyond_survey",
                                        "load_share_beyond_survey",
                                        "survey_top_discharge_m3s",
                                        "load_share_on_terrain",
                                        "load_share_on_walls"};
    // The columns of a calibration and of the measured ranges, only where they apply: a table of
    // the formulas as published keeps its columns.
    const bool calibrated =
        std::any_of(result.summaries.begin(), result.summaries.end(),
                    [](const FormulaSummary& s) { return !s.calibration.empty(); });
    const bool sampled = !std::isnan(result.largestSampledDischarge);
    const bool gauged = !std::isnan(result.largestGaugedDischarge);
    if (calibrated) {
        columns.emplace_back("calibration");
    }
    if (sampled) {
        columns.emplace_back("load_share_above_sampled");
        columns.emplace_back("largest_sampled_discharge_m3s");
    }
    if (gauged) {
        columns.emplace_back("load_share_above_gauged");
        columns.emplace_back("largest_gauged_discharge_m3s");
    }
    if (result.coded) {
        columns.emplace_back("load_share_provisional");
        columns.emplace_back("load_share_estimated");
    }
    CsvTable summary(std::move(columns));
    const std::string basis =
        result.meanAnnualBasis == MeanAnnualBasis::completeYears ? "complete_years" : "record_rate";
    for (const FormulaSummary& formula : result.summaries) {
        std::vector<std::pair<const char*, const BedSummary*>> beds = {{"bare", &formula.bare},
                                                                       {"armour", &formula.armour}};
        if (formula.surface || formula.sampled) {
            beds = {{formula.surface ? "surface" : "sampled", &formula.bare}};
        }
        for (const auto& [bed, values] : beds) {
            summary.row();
            summary.cell(formula.slug);
            summary.cell(std::string(bed));
            summary.cell(values->meanAnnual);
            summary.cell(values->record);
            numberOrEmpty(summary, values->effectiveDischarge);
            numberOrEmpty(summary, values->halfLoadDischarge);
            numberOrEmpty(summary, formula.thresholdDischarge);
            summary.cell(result.options.porosity);
            summary.cell(basis);
            summary.cell(static_cast<double>(result.completeYears));
            summary.cell(static_cast<double>(result.secondsBeyondSurvey) / secondsPerDay);
            numberOrEmpty(summary, values->shareBeyondSurvey);
            numberOrEmpty(summary, result.surveyTopDischarge);
            numberOrEmpty(summary, values->shareOnTerrain);
            numberOrEmpty(summary, values->shareOnWalls);
            if (calibrated) {
                summary.cell(formula.calibration);
            }
            if (sampled) {
                numberOrEmpty(summary, values->shareAboveSampled);
                summary.cell(result.largestSampledDischarge);
            }
            if (gauged) {
                numberOrEmpty(summary, values->shareAboveGauged);
                summary.cell(result.largestGaugedDischarge);
            }
            if (result.coded) {
                numberOrEmpty(summary, values->shareProvisional);
                numberOrEmpty(summary, values->shareEstimated);
            }
        }
    }

    return summary;
}

// The record's load of each size class of the formulas of size fractions, t, and its share of
// the formula's; the steps summed in record order.
CsvTable fractionsTable(const YieldResult& result) {
    CsvTable table({"formula", "class_low_mm", "class_high_mm", "record_t", "share"});
    for (std::size_t f = 0; f < result.capacities.size(); ++f) {
        const FormulaCapacities& formula = result.capacities[f];
        const std::size_t classes = formula.classLowMm.size();
        std::vector<double> loads(classes, 0.0);
        for (std::size_t i = 0; i < result.record.steps.size(); ++i) {
            const FlowStep& step = result.record.steps[i];
            if (step.gap()) {
                continue;
            }
            const std::size_t k = result.valueOfStep[i];
            for (std::size_t c = 0; c < classes; ++c) {
                loads[c] += loadInTonnes(formula.perClass[k * classes + c], step.duration);
            }
        }
        double total = 0.0;
        for (const double load : loads) {
            total += load;
        }
        for (std::size_t c = 0; c < classes; ++c) {
            table.row();
            table.cell(formula.slug);
            table.cell(formula.classLowMm[c]);
            table.cell(formula.classHighMm[c]);
            table.cell(loads[c]);
            if (total > 0.0) {
                table.cell(loads[c] / total);
            } else {
                table.emptyCell();
            }
        }
    }
    return table;
}

// A record that holds a reading with the flag P, refused naming the first and the count.
void refuseProvisional(const FlowRecord& record) {
    std::size_t first = record.steps.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        if (!record.steps[i].gap() && record.provisional(i)) {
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
            if (record.steps[i].gap() || record.codeFlags[record.steps[i].code] == 0) {
                continue;
            }
            const BedLoads load = result.stepLoad(f, i);
            if (record.provisional(i)) {
                provisional.bare += load.bare;
                provisional.armour += load.armour;
            }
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
        if (result.options.codes != DataCodePolicy::warn) {
            continue;
        }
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

std::string beyondSurveyText(const YieldResult& result) {
    if (result.secondsBeyondSurvey == 0) {
        return {};
    }
    std::string text =
        result.record.fileName + ": " +
        printedNumber(static_cast<double>(result.secondsBeyondSurvey) / secondsPerDay) +
        " days of the record lie above the survey's top discharge of " +
        printedNumber(result.surveyTopDischarge) + " m3/s (the largest " +
        printedNumber(result.largestDischarge) + " m3/s), where the water surface stands " +
        (result.sectionTopDischarge > result.surveyTopDischarge
             ? "beyond the survey, on ground from a terrain model up to the section's top "
               "discharge of " +
                   printedNumber(result.sectionTopDischarge) +
                   " m3/s and on the vertical walls that extend the section above it"
             : std::string("on the vertical walls that extend the section above its survey")) +
        "; they carry";
    bool first = true;
    for (const FormulaSummary& s : result.summaries) {
        if (std::isnan(s.bare.shareBeyondSurvey)) {
            continue;
        }
        text += (first ? " " : ", ") + printedNumber(100.0 * s.bare.shareBeyondSurvey) +
                (s.surface || s.sampled ? " % of the load of " : " % of the bare-bed load of ") +
                s.slug;
        // With ground from a terrain model beyond the survey: how much of it rests there.
        if (result.sectionTopDischarge > result.surveyTopDischarge) {
            text += " (" + printedNumber(100.0 * s.bare.shareOnTerrain) + " % on terrain, " +
                    printedNumber(100.0 * s.bare.shareOnWalls) + " % on the walls)";
        }
        first = false;
    }
    return first ? text + " no load" : text;
}

const char* oneBed(const FormulaCapacities& formula) {
    return formula.surface ? "surface" : formula.sampled ? "sampled" : nullptr;
}

void addMeasuredRanges(YieldResult& result, double largestSampled, double largestGauged) {
    result.largestSampledDischarge = largestSampled;
    result.largestGaugedDischarge = largestGauged;
    for (std::size_t f = 0; f < result.summaries.size(); ++f) {
        FormulaSummary& summary = result.summaries[f];
        for (const auto& [above, largest] :
             {std::pair{&BedSummary::shareAboveSampled, largestSampled},
              std::pair{&BedSummary::shareAboveGauged, largestGauged}}) {
            if (std::isnan(largest)) {
                continue;
            }
            // Summed in record order, as the record's load is.
            BedLoads load;
            for (std::size_t i = 0; i < result.record.steps.size(); ++i) {
                const FlowStep& step = result.record.steps[i];
                if (!step.gap() && step.discharge > largest) {
                    const BedLoads l = result.stepLoad(f, i);
                    load.bare += l.bare;
                    load.armour += l.armour;
                }
            }
            for (const auto& [bed, carried] :
                 {std::pair{&summary.bare, load.bare}, std::pair{&summary.armour, load.armour}}) {
                bed->*above = bed->record > 0.0 ? carried / bed->record
                                                : std::numeric_limits<double>::quiet_NaN();
            }
        }
    }
}

std::vector<std::string> measuredRangeWarnings(const YieldResult& result) {
    std::vector<std::string> warnings;
    for (const FormulaSummary& s : result.summaries) {
        for (const auto& [share, largest, what, rests] :
             {std::tuple{s.bare.shareAboveSampled, result.largestSampledDischarge, "sampled",
                         "the rate of the load"},
              std::tuple{s.bare.shareAboveGauged, result.largestGaugedDischarge, "gauged",
                         "the roughness"}}) {
            if (share > 0.5) {
                warnings.push_back(
                    printedNumber(100.0 * share) + " % of the " +
                    (s.surface || s.sampled ? std::string() : std::string("bare-bed ")) +
                    "load of " + s.slug +
                    (s.calibration.empty() ? "" : " (" + s.calibration + ")") + " over " +
                    result.record.fileName + " moves above the largest " + what + " discharge, " +
                    printedNumber(largest) + " m3/s, where " + rests +
                    " is extrapolated beyond the measurements");
            }
        }
    }
    return warnings;
}

std::vector<YieldTable> yieldTables(const YieldResult& result) {
    std::vector<YieldTable> tables = {{"yield-steps.csv", stepsTable(result).text()},
                                      {"yield-years.csv", yearsTable(result).text()},
                                      {"yield-classes.csv", classesTable(result).text()},
                                      {"yield-summary.csv", summaryTable(result).text()}};
    for (const FormulaCapacities& formula : result.capacities) {
        if (!formula.classLowMm.empty()) {
            tables.push_back({"yield-fractions.csv", fractionsTable(result).text()});
            break;
        }
    }
    return tables;
}

} // namespace tallorn
