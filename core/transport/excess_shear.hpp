#pragma once

// What the laws of an excess of bed shear over its critical value share (Meyer-Peter and Mueller,
// VAW, Wong and Parker): the armour layer's critical value, and the rates of the bare bed and of
// the armour layer of a strip from one law.

#include "core/transport/formula.hpp"

#include <cmath>

namespace tallorn {

// The critical value of a bed protected by an armour layer: its coarser surface raises the bare
// bed's value `critical` by (d90/dm)^(2/3).
inline double armourCritical(const Bed& bed, double critical) {
    return std::pow(bed.d90 / bed.dm, 0.6666666666666666) * critical;
}

// The critical heads of the two beds, m of water: theta_cr (s - 1) dm of the bare bed and the same
// with the armour layer's critical value.
struct CriticalHeads {
    double bare = 0.0;
    double armour = 0.0;
};
inline CriticalHeads criticalHeads(const Bed& bed, double critical, double submergedDensity) {
    return {critical * submergedDensity * bed.dm,
            armourCritical(bed, critical) * submergedDensity * bed.dm};
}

// The strip rate of a law of the excess head: `law.head(depth)` is the shear head that acts on the
// grains of a strip of depth `depth` (m of water), `law.scale(depth)` what the rate of the strip
// takes from its depth beyond the excess, and `law.rate(scale, excess)` the rate per unit width of
// an excess head `excess` > 0. Each bed moves where its excess is positive; the scale is worked
// once a strip, only where one of them does.
template <typename Law> StripRate excessHeadRate(const Law& law, const CriticalHeads& critical) {
    return [law, critical](const StripFlow& strip) {
        StripRates r;
        const double excessBare = law.head(strip.depth) - critical.bare;
        const double excessArmour = law.head(strip.depth) - critical.armour;
        if (excessBare > 0 || excessArmour > 0) {
            const double scale = law.scale(strip.depth);
            if (excessBare > 0) {
                r.bare = law.rate(scale, excessBare);
            }
            if (excessArmour > 0) {
                r.armour = law.rate(scale, excessArmour);
            }
        }
        return r;
    };
}

// A law of the dimensionless rate q* = a (theta - theta_cr)^(3/2) of the Shields parameter
// theta = share h J / ((s - 1) dm) of the shear that acts on the grains, theta_cr its critical
// value; the mass rate per unit width is rho_s (g (s - 1) dm^3)^(1/2) q*.
struct ExcessShieldsLaw {
    double coefficient; // a
    double shearShare;  // the share of the bed shear that acts on the grains
    // q*, dimensionless, at Shields parameter `shields` over the critical value `critical`.
    double dimensionlessRate(double shields, double critical) const {
        return shields > critical ? coefficient * std::pow(shields - critical, 1.5) : 0.0;
    }
};

// The strip rate of `law` over `bed` at energy slope `slope` (a fraction) and critical value
// `critical`: the law in heads, rho_s a g^(1/2) / (s - 1) (share J h - theta_cr (s - 1) dm)^(3/2),
// for the bare bed and for the armour layer.
StripRate excessShieldsRate(const ExcessShieldsLaw& law, const Bed& bed, double slope,
                            double critical);

} // namespace tallorn
