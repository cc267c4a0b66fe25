/*
 * Takes a release run from its input directory to its result files. The section is prepared and
 * rated once, then each release discharge is looked up on it, integrated to a capacity and written
 * as a row before the next one starts. prepareAndRate comes first because computeDischarge reads
 * both the rated section and the formula run it fills.
 */
#include "analysis/release_run/release_run.hpp"

#include "core/transport/registry.hpp"
#include "io/legacy/geometry_warnings.hpp"
#include "io/legacy/result_files.hpp"
#include "util/error.hpp"

namespace tallorn {

ReleaseSection prepareAndRate(const RunInputs& inputs) {
    const FlowData& flowData = inputs.flowData;
    const FormulaInfo* formula = findFormula(flowData.formulaKey);
    if (formula == nullptr) {
        throw Failure(FailureKind::rejectedInput, flowData.fileName + ": the formula keyword " +
                                                      flowData.formulaKey + " names no formula");
    }
    Profile profile = prepareProfile(inputs.survey, flowData.kLeft, flowData.kRight, flowData.d90);
    ReleaseSection section{rateSection(std::move(profile), flowData.slope, ConstantResistance()),
                           {}};
    // The critical value depends on the bed and slope, not on the discharge, so it is worked out
    // once here for the whole run.
    const Bed bed = bedOf(flowData);
    section.formula = {formula, bed, flowData.slope,
                       formula->critical(*formula, bed, flowData.slope), flowData.minDepth};
    return section;
}

DischargeOutcome computeDischarge(const ReleaseSection& section, double Q,
                                  const ReleasePolicy& policy) {
    DischargeOutcome outcome;
    outcome.state = section.rated.at(Q, policy);
    outcome.capacity =
        integrateStrips(section.rated.profile, outcome.state, section.formula, policy);
    return outcome;
}

void runRelease(const std::string& directory, const ReleasePolicy& policy,
                const WarningSink& warn) {
    // The whole input is read and checked before any result file is created, so that refused
    // input leaves the results of an earlier run as they were.
    const RunInputs inputs = readRunInputs(directory);
    // Calling an empty std::function throws, so a run without a sink drops its warnings here; an
    // empty text means there is nothing to warn of.
    const auto pass = [&warn](const std::string& text) {
        if (warn && !text.empty()) {
            warn(text);
        }
    };
    for (const std::string& text : inputs.warnings) {
        pass(text);
    }
    ResultFiles resultFiles(directory);
    const ReleaseSection section = prepareAndRate(inputs);
    resultFiles.writeRatingCurve(section.rated.lookup);
    for (const double Q : releaseDischarges(inputs.flowData.designQ)) {
        // A discharge outside the rating curve throws here, before its own row but after the rows
        // of the earlier discharges.
        const DischargeOutcome outcome = computeDischarge(section, Q, policy);
        pass(waterAboveSurveyWarning(section.rated.profile, Q, outcome.state.wse));
        resultFiles.writeResultRow(Q, outcome.state, outcome.capacity, inputs.flowData.designQ);
    }
}

} // namespace tallorn
