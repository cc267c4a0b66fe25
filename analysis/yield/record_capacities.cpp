#include "analysis/yield/record_capacities.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"
#include "util/parallel.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tallorn {

namespace {

// The fewest distinct discharges a thread of its own is given: a thread solves its share on a
// study of its own, whose rating table costs about as much as solving and integrating a dozen
// discharges with the four formulas of two beds (Big Wood River: 1.0e6 instructions against
// 0.085e6 a discharge), so a smaller share is left to the threads there are.
constexpr std::size_t leastShare = 32;

// The capacities of every formula at a share of a record's distinct discharges, worked out on one
// thread: at `discharges[from, to)` on `study`, into `bare` and `armour` (formulas of a value
// side by side, `formulas` per value) and into `perClassOf`, per formula, the capacities of its
// size classes (classes of a value side by side).
struct Share {
    std::size_t from = 0;
    std::size_t to = 0;
    std::size_t outside = std::numeric_limits<std::size_t>::max(); // the first outside the curve
    std::exception_ptr error;                                      // any other failure

    void compute(const SectionStudy& study, const std::vector<double>& discharges,
                 std::size_t formulas, std::vector<double>& bareOf, std::vector<double>& armourOf,
                 std::vector<std::vector<double>>& perClassOf) {
        std::vector<double> bare;
        std::vector<double> armour;
        std::vector<std::vector<double>> perClass;
        try {
            for (std::size_t k = from; k < to; ++k) {
                try {
                    study.capacitiesAt(discharges[k], bare, armour, perClass);
                } catch (const Failure& failure) {
                    if (failure.kind() != FailureKind::outOfRatingCurve) {
                        throw;
                    }
                    outside = k;
                    return;
                }
                std::copy(bare.begin(), bare.end(), bareOf.begin() + k * formulas);
                std::copy(armour.begin(), armour.end(), armourOf.begin() + k * formulas);
                for (std::size_t f = 0; f < formulas; ++f) {
                    std::copy(perClass[f].begin(), perClass[f].end(),
                              perClassOf[f].begin() + k * perClass[f].size());
                }
            }
        } catch (...) {
            error = std::current_exception();
        }
    }
};

} // namespace

RecordDischarges recordDischarges(const FlowRecord& record) {
    RecordDischarges result;
    std::map<double, std::uint32_t> indexOf; // 0 and -0 are one discharge; a gap is never a key
    result.valueOfStep.assign(record.steps.size(), RecordCapacities::noValue);
    // A gauge's daily means often hold for days on end: the value of the step before with data
    // is looked at first.
    double previous = std::numeric_limits<double>::quiet_NaN();
    std::uint32_t previousIndex = 0;
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        const FlowStep& step = record.steps[i];
        if (step.gap()) {
            continue;
        }
        if (step.discharge == previous) {
            result.valueOfStep[i] = previousIndex;
            continue;
        }
        const auto [entry, inserted] = indexOf.try_emplace(
            step.discharge, static_cast<std::uint32_t>(result.discharges.size()));
        result.valueOfStep[i] = entry->second;
        previous = step.discharge;
        previousIndex = entry->second;
        if (inserted) {
            result.discharges.push_back(step.discharge);
            result.firstStep.push_back(i);
        }
    }
    return result;
}

Failure outsideRatingCurve(const FlowRecord& record, std::size_t step, const SectionStudy& study) {
    return {FailureKind::outOfRatingCurve,
            record.fileName + ": the discharge " + printedNumber(record.steps[step].discharge) +
                " m3/s of " + record.dateText(step) +
                " lies outside the rating curve, which holds discharges up to " +
                printedNumber(study.largestDischarge()) + " m3/s"};
}

RecordCapacities capacitiesOverRecord(SectionStudy& study, const FlowRecord& record,
                                      unsigned threads) {
    return capacitiesOverRecord(study, record, threads, {});
}

RecordCapacities capacitiesOverRecord(SectionStudy& study, const FlowRecord& record,
                                      unsigned threads,
                                      const std::vector<std::unique_ptr<SectionStudy>>& made) {
    // Each distinct discharge is computed once; every step keeps the index of its discharge.
    RecordCapacities result;
    const std::size_t formulas = study.formulas().size();
    result.formulas.resize(formulas);
    RecordDischarges distinct = recordDischarges(record);
    const std::vector<double>& discharges = distinct.discharges;
    const std::vector<std::size_t>& firstStep = distinct.firstStep;
    result.valueOfStep = std::move(distinct.valueOfStep);
    result.values = discharges.size();

    // The distinct discharges in as many consecutive shares as threads, the first on `study`
    // and each other on a study of its own from the same inputs and options: a capacity is the
    // same on any study of the section, so the numbers do not depend on the threads.
    const std::size_t n = discharges.size();
    const std::size_t parts =
        std::max<std::size_t>(1, std::min<std::size_t>(threads, n / leastShare));
    std::vector<double> bareOf(n * formulas);
    std::vector<double> armourOf(n * formulas);
    std::vector<std::vector<double>> perClassOf(formulas);
    for (std::size_t f = 0; f < formulas; ++f) {
        const StudyFormula& formula = study.formulas()[f];
        perClassOf[f].resize(formula.fractions ? n * formula.fractions->classes.size() : 0);
    }
    std::vector<Share> shares(parts);
    for (std::size_t p = 0; p < parts; ++p) {
        shares[p].from = n * p / parts;
        shares[p].to = n * (p + 1) / parts;
    }
    // The first share on `study`, each other on a study of its own; every failure is kept by
    // its share and thrown below in the order of the record.
    runInParts(parts, [&](std::size_t p) {
        if (p == 0) {
            shares[0].compute(study, discharges, formulas, bareOf, armourOf, perClassOf);
            return;
        }
        if (p - 1 < made.size() && made[p - 1] != nullptr) {
            shares[p].compute(*made[p - 1], discharges, formulas, bareOf, armourOf, perClassOf);
            return;
        }
        try {
            const SectionStudy own(study.inputs(), study.options());
            shares[p].compute(own, discharges, formulas, bareOf, armourOf, perClassOf);
        } catch (...) {
            shares[p].error = std::current_exception();
        }
    });
    // The first failure in the order of the record.
    for (const Share& share : shares) {
        if (share.error) {
            std::rethrow_exception(share.error);
        }
        if (share.outside < n) {
            throw outsideRatingCurve(record, firstStep[share.outside], study);
        }
    }
    for (std::size_t f = 0; f < formulas; ++f) {
        result.formulas[f].bare.resize(n);
        result.formulas[f].armour.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            result.formulas[f].bare[k] = bareOf[k * formulas + f];
            result.formulas[f].armour[k] = armourOf[k * formulas + f];
        }
        result.formulas[f].perClass = std::move(perClassOf[f]);
    }

    result.surveyTopDischarge = study.surveyTopDischarge();
    result.sectionTopDischarge = study.sectionTopDischarge();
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
