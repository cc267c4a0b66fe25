#include "core/transport/integrate.hpp"

#include <algorithm>
#include <cmath>

namespace tallorn {

Capacity integrateStrips(const Profile& profile, const SectionState& state, const FormulaRun& run,
                         const ReleasePolicy& policy) {
    const FormulaInfo& formula = *run.formula;
    if (formula.needsSection && !policy.formulasSeeSection) {
        return {};
    }
    return integrateStrips(profile, state, run, formula.rate(run.bed, run.slope, run.critical),
                           policy);
}

Capacity integrateStrips(const Profile& profile, const SectionState& state, const FormulaRun& run,
                         const StripRate& rate, const ReleasePolicy& policy) {
    Capacity total;
    const FormulaInfo& formula = *run.formula;
    if (formula.needsSection && !policy.formulasSeeSection) {
        return total;
    }
    StripFlow strip;
    if (policy.formulasSeeSection) {
        strip.discharge = state.discharge;
        strip.topWidth = state.topWidth;
        strip.area = state.area;
    }

    const std::vector<SectionPoint>& points = profile.points;
    const double wse = state.wse;
    const double xL = profile.zones.mainLeft;
    const double xR = profile.zones.mainRight;
    const double m = run.minDepth;
    for (std::size_t i = state.firstPoint; i < state.lastPoint; ++i) {
        const double x1 = points[i].station;
        const double z1 = points[i].elevation;
        const double x2 = points[i + 1].station;
        const double z2 = points[i + 1].elevation;

        // The part of the strip inside the main channel, cut at a boundary it crosses.
        double a = x1;
        double za = z1;
        double b = x2;
        double zb = z2;
        if (x1 >= xL && x2 <= xR) {
            // inside: used whole
        } else if (x1 <= xL && xL < x2) {
            a = xL;
            za = z1 + (xL - x1) / (x2 - x1) * (z2 - z1);
        } else if (x1 < xR && xR <= x2) {
            b = xR;
            zb = z1 + (xR - x1) / (x2 - x1) * (z2 - z1);
        } else {
            continue;
        }

        const double hA = wse - za;
        const double hB = wse - zb;
        const double hM = wse - (za + zb) * 0.5;
        if (m > hM) {
            continue;
        }
        const double L = std::sqrt((b - a) * (b - a) + (zb - za) * (zb - za));

        // A strip with one end dry or shallower than minDepth counts as a wedge of water that
        // ends at the shallow end; it never counts longer than its bed length.
        double depth = 0.0;
        double length = L;
        if (hA > m && hB > m) {
            depth = (hA + hB) * 0.5;
        } else if (hA <= m && m < hB) {
            depth = hB * 0.5;
            length = std::min(L, hB / std::fabs(zb - za) * L);
        } else if (hB <= m && m < hA) {
            depth = hA * 0.5;
            length = std::min(L, hA / std::fabs(zb - za) * L);
        }

        strip.depth = depth;
        const StripRates r = rate(strip);
        total.bare = total.bare + r.bare * length;
        total.armour = total.armour + r.armour * length;
    }

    // The rates of a formula that lack the flow velocity: the section's mean velocity supplies
    // it and turns both totals into kg/s.
    if (formula.ratesLackVelocity) {
        total.bare = total.bare * state.velocity;
        total.armour = total.armour * state.velocity;
    }
    return total;
}

} // namespace tallorn
