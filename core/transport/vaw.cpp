// The VAW formula (Versuchsanstalt fuer Wasserbau, ETH Zurich; Jaeggi's velocity form of the
// Meyer-Peter and Mueller approach, as in Bezzola, "Fliessgewaesser-Hydraulik", VAW lecture
// notes): q_b = 2.5 k_grain h^(2/3) J^0.6 J^0.5 (J h - theta_cr (s - 1) dm), with the grain
// Strickler coefficient k_grain = 21.1 / dm^(1/6) and its own grain density of 2680 kg/m3.
#include "core/hydraulics/grain_roughness.hpp"
#include "core/transport/registry.hpp"

#include <cmath>

namespace tallorn {

namespace {

// Relative submerged density of the VAW formula: the double result of 2.68 - 1, one unit in the
// last place above the double nearest to 1.68.
constexpr double vawSubmergedDensity = 1.6800000000000002;
// Sediment density that turns the volume rate into a mass rate, kg/m3.
constexpr double vawSedimentDensity = 2680;

StripRate vawRate(const Bed& bed, double slope, double thetaCr) {
    const double J = slope;
    const double dm = bed.dm;
    // Strickler coefficient of the grain roughness, m^(1/3)/s.
    const double kGrain = grainStrickler(dm);
    const double thetaCrD = std::pow(bed.d90 / dm, 0.6666666666666666) * thetaCr;
    const double grainVelocity = kGrain * 2.5;
    const double slopePower = std::pow(J, 1.1);
    const double criticalBare = thetaCr * vawSubmergedDensity * dm;
    const double criticalArmour = thetaCrD * vawSubmergedDensity * dm;
    return [=](const StripFlow& strip) {
        StripRates r;
        // k h^(2/3) J^0.5 is the grain velocity; with 2.5 J^0.6 and the excess head it gives
        // m2/s.
        const double excessBare = strip.depth * J - criticalBare;
        const double excessArmour = strip.depth * J - criticalArmour;
        if (excessBare > 0 || excessArmour > 0) {
            const double depthPower = std::pow(strip.depth, 0.6666666666666666);
            if (excessBare > 0) {
                r.bare = depthPower * grainVelocity * slopePower * excessBare;
            }
            if (excessArmour > 0) {
                r.armour = depthPower * grainVelocity * slopePower * excessArmour;
            }
        }
        r.bare = r.bare * vawSedimentDensity;
        r.armour = r.armour * vawSedimentDensity;
        return r;
    };
}

} // namespace

const FormulaInfo vawFormula = {
    "\"VAW\"",
    "VAW",
    "vaw",
    0.04917,
    ExtraValues::none,
    false,
    false,
    "#E69F00",
    &tabulatedCritical,
    &vawRate,
    vawSedimentDensity,
};

} // namespace tallorn
