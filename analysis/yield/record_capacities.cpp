#include "analysis/yield/record_capacities.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <string>

namespace tallorn {

RecordCapacities capacitiesOverRecord(SectionStudy& study, const FlowRecord& record) {
    // Each distinct discharge is computed once; every step keeps the index of its discharge.
    RecordCapacities result;
    result.formulas.resize(study.formulas().size());
    std::map<double, std::uint32_t> indexOf; // 0 and -0 are one discharge; a gap is never a key
    std::vector<double> bare;
    std::vector<double> armour;
    std::vector<std::vector<double>> perClass;
    result.valueOfStep.assign(record.steps.size(), RecordCapacities::noValue);
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        const FlowStep& step = record.steps[i];
        if (step.gap()) {
            continue;
        }
        const auto [entry, inserted] =
            indexOf.try_emplace(step.discharge, static_cast<std::uint32_t>(result.values));
        result.valueOfStep[i] = entry->second;
        if (!inserted) {
            continue;
        }
        try {
            study.capacitiesAt(step.discharge, bare, armour, perClass);
        } catch (const Failure& failure) {
            if (failure.kind() != FailureKind::outOfRatingCurve) {
                throw;
            }
            throw Failure(FailureKind::outOfRatingCurve,
                          record.fileName + ": the discharge " + printedNumber(step.discharge) +
                              " m3/s of " + record.dateText(i) +
                              " lies outside the rating curve, which holds discharges up to " +
                              printedNumber(study.largestDischarge()) + " m3/s");
        }
        for (std::size_t f = 0; f < result.formulas.size(); ++f) {
            result.formulas[f].bare.push_back(bare[f]);
            result.formulas[f].armour.push_back(armour[f]);
            std::vector<double>& classes = result.formulas[f].perClass;
            classes.insert(classes.end(), perClass[f].begin(), perClass[f].end());
        }
        ++result.values;
    }

    result.surveyTopDischarge = study.surveyTopDischarge();
    for (std::size_t f = 0; f < result.formulas.size(); ++f) {
        FormulaCapacities& formula = result.formulas[f];
        formula.slug = study.formulas()[f].info->slug;
        const StudyFormula& own = study.formulas()[f];
        formula.grainDensity = own.info->grainDensity;
        formula.surface = own.info->beds == Beds::surface;
        if (own.fractions) {
            for (const GrainClass& c : own.fractions->classes) {
                formula.classLowMm.push_back(c.lowerMm);
                formula.classHighMm.push_back(c.upperMm);
            }
        }
        const auto threshold = study.thresholdDischarge(f);
        formula.thresholdDischarge =
            threshold ? *threshold : std::numeric_limits<double>::quiet_NaN();
    }
    return result;
}

} // namespace tallorn
