/*
 * Sums bedload over the wetted strips of a main channel, rate per unit width times bed length,
 * into a capacity in kg/s. The strips come either from a fresh walk of the profile or from a
 * stored one, and both feed the same summing template, so the arithmetic and its order are shared.
 * Formulas of size fractions take a separate path that also yields a load per class.
 */
#include "core/transport/integrate.hpp"

#include "core/transport/class_strips.hpp"
#include "core/transport/strips.hpp"

namespace tallorn {

namespace {

// The bare-bed and armoured-bed capacities of `rate` summed over the strips that `eachStrip`
// hands to its argument (depth and length of each wetted strip, across the section in order).
template <typename EachStrip>
Capacity sumOverStrips(const SectionState& state, const FormulaRun& run, const StripRate& rate,
                       const ReleasePolicy& policy, EachStrip&& eachStrip) {
    Capacity total;
    const FormulaInfo& formula = *run.formula;
    // Repeated here because callers with a ready-made rate arrive without passing the check in the
    // first overload; the result is then zero for both beds.
    if (formula.needsSection && !policy.formulasSeeSection) {
        return total;
    }
    StripFlow strip;
    if (policy.formulasSeeSection) {
        strip.discharge = state.discharge;
        strip.topWidth = state.topWidth;
        strip.area = state.area;
    }
    // One StripFlow serves the whole section: only its depth changes between strips.
    // Floating-point sums depend on order, so strips must arrive in the same order for totals to
    // agree to the bit.
    eachStrip([&](double depth, double length) {
        strip.depth = depth;
        const StripRates r = rate(strip);
        total.bare = total.bare + r.bare * length;
        total.armour = total.armour + r.armour * length;
    });
    // The rates of a formula that lack the flow velocity: the section's mean velocity supplies
    // it and turns both totals into kg/s.
    if (formula.ratesLackVelocity) {
        // For example, 12 kg/m summed over the strips at 1.5 m/s gives 18 kg/s.
        total.bare = total.bare * state.velocity;
        total.armour = total.armour * state.velocity;
    }
    return total;
}

} // namespace

Capacity integrateStrips(const Profile& profile, const SectionState& state, const FormulaRun& run,
                         const ReleasePolicy& policy) {
    const FormulaInfo& formula = *run.formula;
    // Tested before the rate is made, so none is built for a run that yields zero.
    if (formula.needsSection && !policy.formulasSeeSection) {
        return {};
    }
    return integrateStrips(profile, state, run, formula.rate(run.bed, run.slope, run.critical),
                           policy);
}

Capacity integrateStrips(const Profile& profile, const SectionState& state, const FormulaRun& run,
                         const StripRate& rate, const ReleasePolicy& policy) {
    return sumOverStrips(state, run, rate, policy, [&](auto&& visit) {
        forEachWettedStrip(profile, state, run.minDepth, visit);
    });
}

WettedStrips wettedStrips(const Profile& profile, const SectionState& state, double minDepth) {
    WettedStrips strips;
    strips.minDepth = minDepth;
    forEachWettedStrip(profile, state, minDepth, [&](double depth, double length) {
        strips.depth.push_back(depth);
        strips.length.push_back(length);
    });
    return strips;
}

Capacity integrateStrips(const WettedStrips& strips, const SectionState& state,
                         const FormulaRun& run, const StripRate& rate,
                         const ReleasePolicy& policy) {
    // `state` must be the one the strips were walked for, since its velocity and section values
    // still enter the sum.
    return sumOverStrips(state, run, rate, policy, [&](auto&& visit) {
        for (std::size_t i = 0; i < strips.depth.size(); ++i) {
            visit(strips.depth[i], strips.length[i]);
        }
    });
}

double integrateClasses(const Profile& profile, const SectionState& state, const FormulaRun& run,
                        const FractionRate& fractions, std::vector<double>& perClass) {
    // Only `minDepth` is read from the run; the slope and grains are already bound into
    // `fractions`.
    if (fractions.integrate) {
        return fractions.integrate(profile, state, run.minDepth, perClass);
    }
    return sumClassesOverStrips(profile, state, run.minDepth, fractions.classes.size(),
                                fractions.rate, perClass);
}

} // namespace tallorn
