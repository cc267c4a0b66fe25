/*
 * Applies one row of a sediment calibration to a section study or to a whole flow record.
 * recordStates first gathers the record's discharges and, given a study, the section's state at
 * each; calibratedCapacities turns them into transport capacities under the row, and
 * calibratedLoads hands those to computeYield. The states do not depend on the row's formula
 * factors, but the study behind them should carry the row's roughness, which roughnessOptions
 * sets. Vectors of states and capacities share the index of the discharge list.
 */
#include "analysis/yield/calibrated_loads.hpp"

#include "util/error.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace tallorn {

namespace {

// Being noreturn, it lets callers use what they have just checked, such as the published pointer
// in calibratedCapacities, without a return after the call.
[[noreturn]] void refuse(const CalibrationEntry& row, const std::string& what) {
    throw Failure(FailureKind::rejectedInput, "the calibration " + row.name() + " " + what);
}

} // namespace

// Clears the formula, calibration and channel roughness that base may carry, so that only the row
// decides them. A power or stack row stops there, with constant resistance and kMain unset.
StudyOptions roughnessOptions(const CalibrationEntry& row, StudyOptions base) {
    base.formula = nullptr;
    base.calibration.reset();
    base.kMain.reset();
    base.resistance = Resistance::constant;
    if (row.method == CalibrationMethod::power || row.method == CalibrationMethod::stack) {
        return base;
    }
    if (row.law == "vpe") {
        base.resistance = Resistance::vpe;
        // The row keeps the grain size in millimetres and the options take metres: 90 mm becomes
        // 0.09.
        base.d84 = row.d84Mm / 1000;
    } else {
        base.kMain = row.kMain;
    }
    return base;
}

// Sets only what the row's method fitted: factor changes the critical factor, factorScale the rate
// as well, and other methods pass on just the name. A scale of 0.6 with a smearing of 1.5 gives a
// rate factor of 0.9.
FormulaCalibration formulaCalibration(const CalibrationEntry& row) {
    FormulaCalibration calibration;
    calibration.name = row.name();
    if (row.method == CalibrationMethod::factor || row.method == CalibrationMethod::factorScale) {
        calibration.criticalFactor = row.factor;
    }
    if (row.method == CalibrationMethod::factorScale) {
        calibration.rateFactor = row.scale * row.smearing;
    }
    return calibration;
}

StudyOptions calibratedOptions(const CalibrationEntry& row, StudyOptions base) {
    // Tested before fitted(), so a power row is always refused for having no formula, whether it
    // was fitted or not.
    if (row.method == CalibrationMethod::power) {
        refuse(row, "is the power law of the samples, which has no formula to run on the section");
    }
    if (!row.fitted()) {
        refuse(row, "was not fitted to the samples");
    }
    // This must come before the two assignments below, because roughnessOptions resets both
    // formula and calibration.
    StudyOptions options = roughnessOptions(row, std::move(base));
    options.formula = findFormulaBySlug(row.formula);
    options.calibration = formulaCalibration(row);
    return options;
}

// Leaves the states empty. That is enough for a power row, which needs the discharges alone.
RecordStates recordStates(const FlowRecord& record) {
    RecordStates result;
    result.discharges = recordDischarges(record);
    return result;
}

RecordStates recordStates(const SectionStudy& study, const FlowRecord& record) {
    RecordStates result = recordStates(record);
    const std::vector<double>& discharges = result.discharges.discharges;
    result.states.reserve(discharges.size());
    for (std::size_t k = 0; k < discharges.size(); ++k) {
        // The empty state keeps states[k] matched to discharges[k]. With any other lookup, a zero
        // discharge goes through stateAt like the rest.
        if (discharges[k] == 0.0 && study.options().lookup == Lookup::solved) {
            result.states.emplace_back(); // no water: nothing to solve, nothing carried
            continue;
        }
        try {
            result.states.push_back(study.stateAt(discharges[k]));
        } catch (const Failure& failure) {
            // Only a discharge outside the rating curve is reworded, to point at the first step of
            // the record that has it; other failures pass through unchanged.
            if (failure.kind() != FailureKind::outOfRatingCurve) {
                throw;
            }
            throw outsideRatingCurve(record, result.discharges.firstStep[k], study);
        }
    }
    result.surveyTopDischarge = study.surveyTopDischarge();
    result.sectionTopDischarge = study.sectionTopDischarge();
    return result;
}

// The study may be null for a power row only; every other method needs it, along with one state
// per discharge.
RecordCapacities calibratedCapacities(const SectionStudy* study, const RecordStates& states,
                                      const CalibrationEntry& row, bool withThreshold) {
    if (!row.fitted()) {
        refuse(row, "was not fitted to the samples");
    }
    const std::vector<double>& discharges = states.discharges.discharges;
    RecordCapacities result;
    result.valueOfStep = states.discharges.valueOfStep;
    result.values = discharges.size();
    FormulaCapacities capacities;
    capacities.calibration = row.name();
    if (row.method == CalibrationMethod::power) {
        // The rating of the samples does not stand on the section.
        capacities.slug = "power";
        capacities.sampled = true;
        capacities.bare.reserve(discharges.size());
        for (const double q : discharges) {
            // With a = 0.002, b = 1.5 and a smearing of 1.2, a discharge of 100 gives 0.002 * 1000
            // * 1.2 = 2.4.
            capacities.bare.push_back(row.a * std::pow(q, row.b) * row.smearing);
        }
        // Zeros rather than an empty vector, so that armour is as long as bare.
        capacities.armour.assign(discharges.size(), 0.0);
        result.formulas.push_back(std::move(capacities));
        return result;
    }
    const StudyFormula* published = nullptr;
    if (study != nullptr) {
        for (const StudyFormula& f : study->formulas()) {
            if (f.info->slug == row.formula) {
                published = &f;
            }
        }
    }
    if (published == nullptr) {
        refuse(row, "names a formula that the section's study does not compute");
    }
    // The row's factors are meant for the published formula; a study with a calibration of its own
    // would mix its factors into the result.
    if (published->rateFactor != 1.0 || study->options().calibration) {
        refuse(row, "needs a study of the formulas as published, not calibrated already");
    }
    // The loop below reads states[k] for each discharge, so the two lengths must match.
    if (states.states.size() != discharges.size()) {
        refuse(row, "needs the states of the section at every discharge of the record");
    }
    const StudyFormula formula = calibratedFormula(*published, formulaCalibration(row));
    capacities.slug = row.formula;
    capacities.grainDensity = formula.info->grainDensity;
    capacities.surface = formula.info->beds == Beds::surface;
    capacities.bare.reserve(discharges.size());
    capacities.armour.reserve(discharges.size());
    for (std::size_t k = 0; k < discharges.size(); ++k) {
        // No water carries nothing, as in every capacity of a study at Q = 0.
        const Capacity c = discharges[k] == 0.0 && study->options().lookup == Lookup::solved
                               ? Capacity{}
                               : study->capacityIn(states.states[k], formula);
        capacities.bare.push_back(c.bare);
        // A surface formula gets no separate armour value; capacities.surface has to be set before
        // this loop.
        capacities.armour.push_back(capacities.surface ? 0.0 : c.armour);
    }
    if (withThreshold) {
        // Asked of the calibrated formula, not the published one. NaN marks that no threshold was
        // found.
        const std::optional<double> threshold = study->thresholdDischarge(formula);
        capacities.thresholdDischarge =
            threshold ? *threshold : std::numeric_limits<double>::quiet_NaN();
    }
    result.surveyTopDischarge = states.surveyTopDischarge;
    result.sectionTopDischarge = states.sectionTopDischarge;
    result.formulas.push_back(std::move(capacities));
    return result;
}

// The record must be the one the states were made from, since valueOfStep ties its steps to the
// capacities.
YieldResult calibratedLoads(const SectionStudy* study, const RecordStates& states,
                            const FlowRecord& record, const CalibrationEntry& row,
                            const YieldOptions& options) {
    return computeYield(record, calibratedCapacities(study, states, row), options);
}

} // namespace tallorn
