#pragma once

#include "core/geometry/rated_section.hpp"
#include "core/release_policy.hpp"
#include "core/transport/integrate.hpp"
#include "io/legacy/run_inputs.hpp"

#include <functional>
#include <string>

namespace tallorn {

// The section of a release run: prepared from the run's inputs (the main channel at
// 21.1 / d90^(1/6), the floodplains at the flow data's coefficients), rated, and the formula that
// the flow data name with its critical value.
struct ReleaseSection {
    RatedSection rated;
    FormulaRun formula;
};

// Prepares and rates the section of `inputs`.
ReleaseSection prepareAndRate(const RunInputs& inputs);

// What the release computes at one discharge.
struct DischargeOutcome {
    SectionState state;
    Capacity capacity;
};

// The state and the transport of the run's formula at discharge Q. Throws Failure
// (outOfRatingCurve) when Q lies outside the rating curve.
DischargeOutcome computeDischarge(const ReleaseSection& section, double Q,
                                  const ReleasePolicy& policy);

// Takes each warning of a run as it arises.
using WarningSink = std::function<void(const std::string&)>;

// The whole run of a release program in `directory`: reads and checks the three input files,
// passes their warnings to `warn`, then creates and writes "ratingCurve.cvs", "hydVar.txt" and
// "Bedload-Output.txt", passing the warning of each discharge whose water surface lies above
// the survey. Throws Failure; input that is refused leaves every result file as it was, a later
// failure leaves the lines written before it.
void runRelease(const std::string& directory, const ReleasePolicy& policy,
                const WarningSink& warn = WarningSink());

} // namespace tallorn
