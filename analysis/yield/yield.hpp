#pragma once

#include "core/physical_constants.hpp"
#include "io/records/flow_record.hpp"
#include "util/units.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tallorn {

// Days of the mean Gregorian year, to scale a record's load to a year.
inline constexpr double daysPerMeanYear = 365.2425;

// The transport capacity of one formula at each value of a flow record's capacities (see
// RecordCapacities), for the bare bed and for the armoured bed, in kg/s.
struct FormulaCapacities {
    std::string slug; // "mpm", "vaw", "sj", "rickenmann": the prefix of the table columns
    // kg/m3, the density of the grains the formula moves, for the volumes of its loads.
    double grainDensity = sedimentDensity;
    std::vector<double> bare;
    std::vector<double> armour;
    // m3/s, the discharge at which the formula starts to move the bed; NaN when unknown. Only
    // carried to the summary.
    double thresholdDischarge = std::numeric_limits<double>::quiet_NaN();
    // The formula's one bed is the surface of a grain-size curve: its capacities are in `bare`,
    // `armour` holds zeros, and the tables name the bed "surface".
    bool surface = false;
    // The capacities are the samples' power law Q_b = a Q^b: one bed, that of the samples, in
    // `bare` (`armour` holds zeros), which the tables name "sampled".
    bool sampled = false;
    // The calibration of the formula to bedload samples, as fit-calibration.csv names its row
    // ("vpe/sj/factor+scale", "power"); empty as published. With one, yield-summary.csv has a
    // `calibration` column.
    std::string calibration;
    // For a formula of size fractions: the bounds of its classes, mm, finest first, and the
    // capacity of each class at each value, kg/s, value after value (perClass[k * classes + c]).
    std::vector<double> classLowMm;
    std::vector<double> classHighMm;
    std::vector<double> perClass;
};

// The capacities of every formula over a flow record. A gauge repeats its values, so each formula
// holds its capacities once per distinct discharge and each step the index of its own.
struct RecordCapacities {
    static constexpr std::uint32_t noValue = std::numeric_limits<std::uint32_t>::max();
    // Per step: the index of its capacities in each formula's; noValue at a gap.
    std::vector<std::uint32_t> valueOfStep;
    std::vector<FormulaCapacities> formulas;
    // The values each formula holds: the distinct discharges of the record, each computed once.
    std::size_t values = 0;
    // m3/s, the largest discharge whose water surface stays within the survey; a step above it
    // rests on the vertical walls that extend the section. NaN when unknown.
    double surveyTopDischarge = std::numeric_limits<double>::quiet_NaN();
    // m3/s, the whole section's top discharge: above it a step rests on the vertical walls, between
    // the two on ground taken from a terrain model. NaN when unknown (then the survey's top).
    double sectionTopDischarge = std::numeric_limits<double>::quiet_NaN();

    // Capacities given step by step, the formulas holding one value per step (any value at a
    // gap, where it is not read): for records made by hand.
    static RecordCapacities stepByStep(std::size_t steps, std::vector<FormulaCapacities> formulas);
};

// What the loads make of the data codes of a record's readings (A approved, P provisional, e
// estimated): `ignore` them; `warn` where more than 10 % of a load rests on provisional or on
// estimated readings; `refuseProvisional`, refuse a record that holds a provisional reading.
enum class DataCodePolicy { ignore, warn, refuseProvisional };

struct YieldOptions {
    unsigned yearStartMonth = 10; // the hydrological year starts on the 1st of this month
    std::size_t classes = 25;     // discharge classes of equal width
    double porosity = 0.3;        // of the deposited bed, to turn a solid volume into bulk
    DataCodePolicy codes = DataCodePolicy::warn;
    // Threads the summaries of the formulas may be shared out to over a long record, each
    // formula's on one of them: the numbers do not depend on it. 1: on the calling thread.
    unsigned threads = 1;
};

// The share of a load above which the loads warn that it rests on provisional or on estimated
// readings.
inline constexpr double codedShareWarned = 0.1;

// The load of a rate of `kilogramsPerSecond` kept up for `seconds`, t.
inline double loadInTonnes(double kilogramsPerSecond, std::int64_t seconds) {
    return kilogramsPerSecond * static_cast<double>(seconds) / kilogramsPerTonne;
}

// Loads of one formula on the two beds, in tonnes.
struct BedLoads {
    double bare = 0.0;
    double armour = 0.0;
};

struct YieldYear {
    std::int64_t start = 0; // seconds since 1970 of the 1st of the year's first month
    std::int64_t end = 0;   // seconds since 1970 of the next year's start
    std::int64_t dataSeconds = 0;
    bool complete() const { return dataSeconds == end - start; }
    std::vector<BedLoads> loads; // t, per formula
    // The share of the bare load carried in the largest 1 % of the time with data, per formula;
    // NaN when the year carries no bare load.
    std::vector<double> bareTop1PercentShare;
};

struct DischargeClass {
    double low = 0.0;  // m3/s
    double high = 0.0; // m3/s
    std::int64_t seconds = 0;
    std::vector<BedLoads> loads; // t, per formula
};

enum class MeanAnnualBasis {
    completeYears, // the mean of the loads of the complete hydrological years
    recordRate,    // the record's load scaled from its days with data to 365.2425 days
};

struct BedSummary {
    double meanAnnual = 0.0; // t
    double record = 0.0;     // t
    // m3/s, NaN when the record carries no load on this bed.
    double effectiveDischarge = std::numeric_limits<double>::quiet_NaN();
    double halfLoadDischarge = std::numeric_limits<double>::quiet_NaN();
    // The share of the record's load carried above the survey's top discharge; NaN when the
    // record carries no load on this bed or the top is unknown.
    double shareBeyondSurvey = std::numeric_limits<double>::quiet_NaN();
    // Its two parts: on ground taken from a terrain model (up to the whole section's top
    // discharge) and on the vertical walls above it.
    double shareOnTerrain = std::numeric_limits<double>::quiet_NaN();
    double shareOnWalls = std::numeric_limits<double>::quiet_NaN();
    // The shares of the record's load carried above the largest sampled and the largest gauged
    // discharge (addMeasuredRanges); NaN when not given or the record carries no load.
    double shareAboveSampled = std::numeric_limits<double>::quiet_NaN();
    double shareAboveGauged = std::numeric_limits<double>::quiet_NaN();
    // The shares of the record's load carried by readings whose data code holds the flag P
    // (provisional) and the flag e (estimated); NaN when the record carries no load on this bed
    // or no code.
    double shareProvisional = std::numeric_limits<double>::quiet_NaN();
    double shareEstimated = std::numeric_limits<double>::quiet_NaN();
};

struct FormulaSummary {
    std::string slug;
    bool surface = false; // the one bed is the surface, summed as `bare`
    bool sampled = false; // the one bed is the samples', summed as `bare`
    std::string calibration;
    BedSummary bare;
    BedSummary armour;
    double thresholdDischarge = std::numeric_limits<double>::quiet_NaN();
};

struct YieldResult {
    YieldOptions options;
    FlowRecord record; // the record the loads were computed over, with its steps
    std::vector<FormulaCapacities> capacities; // per formula, at the values of `valueOfStep`
    std::vector<std::uint32_t> valueOfStep;    // per step; RecordCapacities::noValue at a gap
    std::size_t values = 0;                    // the values each formula holds
    std::vector<YieldYear> years;
    std::vector<DischargeClass> classes;
    std::vector<FormulaSummary> summaries;
    MeanAnnualBasis meanAnnualBasis = MeanAnnualBasis::recordRate;
    std::size_t completeYears = 0;
    std::int64_t dataSeconds = 0; // time of the record with data
    // m3/s, the survey's top discharge (see RecordCapacities); NaN when unknown.
    double surveyTopDischarge = std::numeric_limits<double>::quiet_NaN();
    std::int64_t secondsBeyondSurvey = 0; // time of the record above it
    // m3/s, the whole section's top discharge (see RecordCapacities); the survey's without
    // terrain.
    double sectionTopDischarge = std::numeric_limits<double>::quiet_NaN();
    double largestDischarge = 0.0; // m3/s, of the steps with data
    // m3/s, the largest sampled and gauged discharges the loads were set against
    // (addMeasuredRanges); NaN when not given.
    double largestSampledDischarge = std::numeric_limits<double>::quiet_NaN();
    double largestGaugedDischarge = std::numeric_limits<double>::quiet_NaN();
    // The record carries data codes and the options do not ignore them: yield-steps.csv has a
    // `code` column and yield-summary.csv the shares of provisional and estimated readings.
    bool coded = false;
    // What a user should know of the loads: the shares resting on provisional or estimated
    // readings above codedShareWarned, texts without "warning: ".
    std::vector<std::string> warnings;
    // Whether step `i` lies above the survey's top discharge.
    bool beyondSurvey(std::size_t i) const {
        const FlowStep& step = record.steps[i];
        return !step.gap() && step.discharge > surveyTopDischarge;
    }
    // Whether step `i` lies above the whole section's top discharge, on the walls.
    bool onWalls(std::size_t i) const {
        const FlowStep& step = record.steps[i];
        const double top =
            std::isnan(sectionTopDischarge) ? surveyTopDischarge : sectionTopDischarge;
        return !step.gap() && step.discharge > top;
    }

    // The loads of formula `f` in step `i`, t: its capacities over the step's duration; zero at
    // a gap. Worked out when asked rather than kept for every step.
    BedLoads stepLoad(std::size_t f, std::size_t i) const {
        const FlowStep& step = record.steps[i];
        if (step.gap()) {
            return {};
        }
        const std::uint32_t k = valueOfStep[i];
        return {loadInTonnes(capacities[f].bare[k], step.duration),
                loadInTonnes(capacities[f].armour[k], step.duration)};
    }
    // The capacities of formula `f` at step `i`, kg/s; NaN at a gap.
    double bareCapacity(std::size_t f, std::size_t i) const {
        return record.steps[i].gap() ? std::numeric_limits<double>::quiet_NaN()
                                     : capacities[f].bare[valueOfStep[i]];
    }
    double armourCapacity(std::size_t f, std::size_t i) const {
        return record.steps[i].gap() ? std::numeric_limits<double>::quiet_NaN()
                                     : capacities[f].armour[valueOfStep[i]];
    }
};

// Loads of bed material over a flow record from the capacities at each of its steps: per step,
// per hydrological year, per discharge class, and the effective and half-load discharges.
// Throws Failure (rejectedInput) for options out of range and capacities that do not fit the
// record. The result keeps the record and the capacities: a caller done with them moves them in.
YieldResult computeYield(FlowRecord record, RecordCapacities capacities,
                         const YieldOptions& options);

// The name of the one bed of a formula that has one ("surface", "sampled"); nullptr for the two
// beds, bare and armoured.
const char* oneBed(const FormulaCapacities& formula);

// Sets the largest sampled and gauged discharges of `result` (NaN: not given) and each
// formula's shares of the record's load carried above them, on each bed: the load of the steps
// whose discharge exceeds the largest over the record's load. yield-summary.csv then adds
// `load_share_above_sampled` and `largest_sampled_discharge_m3s`, and for the gaugings
// `load_share_above_gauged` and `largest_gauged_discharge_m3s`.
void addMeasuredRanges(YieldResult& result, double largestSampled, double largestGauged);

} // namespace tallorn
