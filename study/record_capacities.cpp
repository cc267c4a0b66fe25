#include "study/record_capacities.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace tallorn {

std::vector<FormulaCapacities> capacitiesOverRecord(SectionStudy& study, const FlowRecord& record) {
    // Each distinct discharge is computed once and every step of it looks its capacities up.
    std::map<double, std::pair<std::vector<double>, std::vector<double>>> capacitiesAt;
    for (const FlowStep& step : record.steps) {
        if (step.gap() || capacitiesAt.count(step.discharge) != 0) {
            continue;
        }
        DischargeResult r;
        try {
            r = study.compute(step.discharge);
        } catch (const Failure& failure) {
            if (failure.kind() != FailureKind::outOfRatingCurve) {
                throw;
            }
            throw Failure(FailureKind::outOfRatingCurve,
                          record.fileName + ": the discharge " + printedNumber(step.discharge) +
                              " m3/s of " + formatDate(step.start) +
                              " lies outside the rating curve, which holds discharges up to " +
                              printedNumber(study.largestDischarge()) + " m3/s");
        }
        capacitiesAt.emplace(step.discharge,
                             std::make_pair(std::move(r.bare), std::move(r.armour)));
    }

    const double gap = std::numeric_limits<double>::quiet_NaN();
    std::vector<FormulaCapacities> formulas(study.formulas().size());
    for (std::size_t f = 0; f < formulas.size(); ++f) {
        formulas[f].slug = study.formulas()[f].info->slug;
        formulas[f].bare.reserve(record.steps.size());
        formulas[f].armour.reserve(record.steps.size());
        const auto threshold = study.thresholdDischarge(f);
        formulas[f].thresholdDischarge = threshold ? *threshold : gap;
    }
    for (const FlowStep& step : record.steps) {
        const auto found = step.gap() ? capacitiesAt.end() : capacitiesAt.find(step.discharge);
        for (std::size_t f = 0; f < formulas.size(); ++f) {
            formulas[f].bare.push_back(found == capacitiesAt.end() ? gap : found->second.first[f]);
            formulas[f].armour.push_back(found == capacitiesAt.end() ? gap
                                                                     : found->second.second[f]);
        }
    }
    return formulas;
}

std::size_t distinctDischarges(const FlowRecord& record) {
    std::set<double> seen;
    for (const FlowStep& step : record.steps) {
        if (!step.gap()) {
            seen.insert(step.discharge);
        }
    }
    return seen.size();
}

} // namespace tallorn
