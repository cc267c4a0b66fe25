// Meyer-Peter and Mueller (1948), "Formulas for bed-load transport", Proc. 2nd Meeting IAHR,
// Stockholm: q_b = 8 (g (s - 1) dm^3)^(1/2) (theta' - theta_cr)^(3/2) as a mass rate, with the
// effective Shields parameter theta' = 0.85 J h / ((s - 1) dm). The 0.85 is the form-drag
// reduction (k_r/k)^(3/2) of the bed shear for a plane gravel bed.
#include "core/physical_constants.hpp"
#include "core/transport/registry.hpp"

#include <cmath>

namespace tallorn {

namespace {

// The share of the bed shear that acts on the grains.
constexpr double grainShearShare = 0.85;

StripRate mpmRate(const Bed& bed, double slope, double thetaCr) {
    const double J = slope;
    const double dm = bed.dm;
    // Armour layer: the coarser surface raises the critical value by (d90/dm)^(2/3).
    const double thetaCrD = std::pow(bed.d90 / dm, 0.6666666666666666) * thetaCr;
    // sqrt(g) * 8 * 2650 / 1.65: turns the excess head^1.5 into kg/(s m).
    const double prefactor =
        std::pow(gravity, 0.5) * (8 * sedimentDensity) / relativeSubmergedDensity;
    // The critical heads of the bare bed and of the armour layer, m.
    const double criticalBare = thetaCr * relativeSubmergedDensity * dm;
    const double criticalArmour = thetaCrD * relativeSubmergedDensity * dm;
    return [=](const StripFlow& strip) {
        StripRates r;
        // Excesses in metres of water: effective bed shear head minus its critical value.
        const double excessBare = J * strip.depth * grainShearShare - criticalBare;
        if (excessBare > 0) {
            r.bare = prefactor * std::pow(excessBare, 1.5);
        }
        const double excessArmour = J * strip.depth * grainShearShare - criticalArmour;
        if (excessArmour > 0) {
            r.armour = prefactor * std::pow(excessArmour, 1.5);
        }
        return r;
    };
}

} // namespace

const FormulaInfo mpmFormula = {
    "\"MPM\"",          "MPM",    "mpm", 0.047, ExtraValues::none, false, false, "#0072B2",
    &tabulatedCritical, &mpmRate,
};

} // namespace tallorn
