#pragma once

#include "core/geometry/profile.hpp"
#include "core/geometry/section_state.hpp"
#include "core/release_policy.hpp"
#include "core/transport/formula.hpp"

#include <vector>

namespace tallorn {

// The transport capacity of the main channel, kg/s.
struct Capacity {
    double bare = 0.0;   // of the bare bed
    double armour = 0.0; // of a bed protected by an armour layer
};

// What a formula is run with: the bed, the energy slope (a fraction), its critical value and the
// least depth of a strip that carries transport (m).
struct FormulaRun {
    const FormulaInfo* formula = nullptr;
    Bed bed;
    double slope = 0.0;
    double critical = 0.0;
    double minDepth = 0.05;
};

// The capacity of the wetted main channel in `state`: the profile's segments between the
// state's edge points, cut at the banks, each a strip whose rate per unit width the formula
// gives at its mean depth, times its bed length.
Capacity integrateStrips(const Profile& profile, const SectionState& state, const FormulaRun& run,
                         const ReleasePolicy& policy);
// The same with the formula's rate already made for the run (`run.formula->rate(run.bed,
// run.slope, run.critical)`), for a caller that integrates one run at many states.
Capacity integrateStrips(const Profile& profile, const SectionState& state, const FormulaRun& run,
                         const StripRate& rate, const ReleasePolicy& policy);

// The strips of the main channel wetted in `state` as integrateStrips walks them (depth and bed
// length, m, left to right) for one least depth: worked out once for a state that several
// formulas of the same least depth integrate.
struct WettedStrips {
    double minDepth = 0.0; // m
    std::vector<double> depth;
    std::vector<double> length;
};
WettedStrips wettedStrips(const Profile& profile, const SectionState& state, double minDepth);
// integrateStrips over strips already walked (`strips.minDepth` must be `run.minDepth`): the
// same sums in the same order, so the same capacity to the bit.
Capacity integrateStrips(const WettedStrips& strips, const SectionState& state,
                         const FormulaRun& run, const StripRate& rate, const ReleasePolicy& policy);

// The capacity of the wetted main channel in `state` of a formula of size fractions
// (`fractions`, made for the run by its `fractions` function), kg/s, and that of each of its
// classes into `perClass` (resized): the same strips as integrateStrips, whose total it returns
// to the bit.
double integrateClasses(const Profile& profile, const SectionState& state, const FormulaRun& run,
                        const FractionRate& fractions, std::vector<double>& perClass);

} // namespace tallorn
