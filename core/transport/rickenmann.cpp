// Rickenmann (2001), "Comparison of bed load transport in torrents and gravel bed streams",
// Water Resources Research 37(12): q_b = 3.1 / (s - 1)^0.5 (d90/d30)^0.2 theta^0.5 (theta -
// theta_cr) Fr^1.1 (g (s - 1) dm^3)^(1/2) as a mass rate, with the section's Froude number and
// the critical Shields parameter of the van Rijn (1984) fit to the Shields curve.
#include "core/physical_constants.hpp"
#include "core/transport/registry.hpp"

#include <cmath>

namespace tallorn {

namespace {

// Critical Shields parameter from the dimensionless grain diameter D*, van Rijn (1984); each
// upper bound belongs to its own range.
double vanRijnCritical(double dStar) {
    if (dStar <= 4) {
        return 0.24 / dStar;
    }
    if (dStar <= 10) {
        return 0.14 / std::pow(dStar, 0.64);
    }
    if (dStar <= 20) {
        return 0.04 / std::pow(dStar, 0.1);
    }
    if (dStar <= 150) {
        return std::pow(dStar, 0.29) * 0.013;
    }
    return 0.055;
}

double rickenmannCritical(const FormulaInfo& /*formula*/, const Bed& bed, double /*slope*/) {
    // Dimensionless grain diameter D* = (c)^(1/3) d with the constant c = 1.4715e11 (1/m3)
    // = 9.81 x 1.5 / (1e-5)^2: a relative submerged density of 1.5 and a kinematic viscosity
    // of 1e-5 m2/s. The textbook g (s - 1) / nu^2 of water (1.65, 1e-6 m2/s) is 1.62e13, about
    // 110 times larger, so this D* is about 4.8 times smaller than the usual one for the same
    // grain. The constant is the formula's own; dStarGrain is taken as entered in the file.
    const double dStar = std::pow(1.4715e11, 0.3333333333333333) * bed.dStarGrain;
    return vanRijnCritical(dStar);
}

StripRate rickenmannRate(const Bed& bed, double slope, double thetaCr) {
    const double J = slope;
    const double dm = bed.dm;
    // 8215 = 3.1 * 2650.
    const double factor =
        std::pow(bed.d90 / bed.d30, 0.2) * (std::pow(dm, 1.5) * (std::sqrt(gravity) * 8215));
    return [=](const StripFlow& strip) {
        StripRates r;
        // Shields parameter of the flow.
        const double theta = J * strip.depth / relativeSubmergedDensity / dm;
        // Froude number of the section; 1 when the section has no area or no width.
        double froude = 1;
        if (strip.area > 0 && strip.topWidth > 0) {
            froude = strip.discharge /
                     std::sqrt(strip.area * (strip.area * strip.area) * gravity / strip.topWidth);
        }
        if (theta - thetaCr > 0) {
            r.bare = factor * std::sqrt(theta) * (theta - thetaCr) * std::pow(froude, 1.1);
            r.armour = r.bare;
        }
        return r;
    };
}

} // namespace

const FormulaInfo rickenmannFormula = {
    "rickenmann",
    "Rickenmann",
    "Rickenmann (2001), Water Resources Research 37(12)",
    0.05,
    {d30Input, dStarGrainInput},
    false,
    true,
    "#CC79A7",
    &rickenmannCritical,
    &rickenmannRate,
};

} // namespace tallorn
