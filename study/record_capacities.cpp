/*
 * Turns a flow record into one series of bare and armour capacities per formula. A first pass runs
 * the study once for each distinct discharge and notes, per time step, which result belongs to it.
 * A second pass spreads those results back over the steps, so a long record with repeated
 * discharges costs only its distinct ones.
 */
#include "study/record_capacities.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <limits>
#include <string>
#include <unordered_map>

namespace tallorn {

RecordCapacities capacitiesOverRecord(SectionStudy& study, const FlowRecord& record) {
    // Each distinct discharge is computed once; every step keeps the index of its discharge.
    constexpr std::size_t noDischarge = std::numeric_limits<std::size_t>::max();
    std::unordered_map<double, std::size_t, DischargeHash> indexOf;
    std::vector<DischargeResult> computed;
    std::vector<std::size_t> stepIndex(record.steps.size(), noDischarge);
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        const FlowStep& step = record.steps[i];
        if (step.gap()) {
            continue;
        }
        // The index handed out is the place the push_back below fills, so the two must stay
        // paired. Discharges 3, gap, 5, 3 give indices 0, none, 1, 0 and two results.
        const auto [entry, inserted] = indexOf.try_emplace(step.discharge, computed.size());
        stepIndex[i] = entry->second;
        if (!inserted) {
            continue;
        }
        try {
            computed.push_back(study.compute(step.discharge));
        } catch (const Failure& failure) {
            // Only a discharge off the rating curve is reworded with the record's file and date;
            // other failures pass on unchanged.
            if (failure.kind() != FailureKind::outOfRatingCurve) {
                throw;
            }
            throw Failure(FailureKind::outOfRatingCurve,
                          record.fileName + ": the discharge " + printedNumber(step.discharge) +
                              " m3/s of " + formatDate(step.start) +
                              " lies outside the rating curve, which holds discharges up to " +
                              printedNumber(study.largestDischarge()) + " m3/s");
        }
    }

    const double gap = std::numeric_limits<double>::quiet_NaN();
    RecordCapacities result;
    result.distinctDischarges = computed.size();
    std::vector<FormulaCapacities>& formulas = result.formulas;
    formulas.resize(study.formulas().size());
    for (std::size_t f = 0; f < formulas.size(); ++f) {
        FormulaCapacities& formula = formulas[f];
        formula.slug = study.formulas()[f].info->slug;
        formula.bare.reserve(record.steps.size());
        formula.armour.reserve(record.steps.size());
        // Gaps yield NaN rather than being skipped, so entry i of each series still belongs to
        // step i of the record.
        for (const std::size_t k : stepIndex) {
            formula.bare.push_back(k == noDischarge ? gap : computed[k].bare[f]);
            formula.armour.push_back(k == noDischarge ? gap : computed[k].armour[f]);
        }
        const auto threshold = study.thresholdDischarge(f);
        // NaN here means the study gave no threshold discharge for this formula.
        formula.thresholdDischarge = threshold ? *threshold : gap;
    }
    return result;
}

} // namespace tallorn
