// The VAW formula (Versuchsanstalt fuer Wasserbau, ETH Zurich; Jaeggi's velocity form of the
// Meyer-Peter and Mueller approach, as in Bezzola, "Fliessgewaesser-Hydraulik", VAW lecture
// notes): q_b = 2.5 k_grain h^(2/3) J^0.6 J^0.5 (J h - theta_cr (s - 1) dm), with the grain
// Strickler coefficient k_grain = 21.1 / dm^(1/6) and its own grain density of 2680 kg/m3.
#include "core/hydraulics/grain_roughness.hpp"
#include "core/transport/excess_shear.hpp"
#include "core/transport/registry.hpp"

#include <cmath>

namespace tallorn {

namespace {

// Relative submerged density of the VAW formula: the double result of 2.68 - 1, one unit in the
// last place above the double nearest to 1.68.
constexpr double vawSubmergedDensity = 1.6800000000000002;
// Sediment density that turns the volume rate into a mass rate, kg/m3.
constexpr double vawSedimentDensity = 2680;

// The law in heads: the whole bed shear J h acts on the grains; k h^(2/3) J^0.5 is the grain
// velocity, and with 2.5 J^0.6 and the excess head it gives m2/s.
struct VawHeads {
    double slope;
    double grainVelocity; // 2.5 k_grain, m^(1/3)/s
    double slopePower;    // J^1.1
    double head(double depth) const { return depth * slope; }
    double scale(double depth) const { return std::pow(depth, 0.6666666666666666); }
    double rate(double depthPower, double excess) const {
        return depthPower * grainVelocity * slopePower * excess * vawSedimentDensity;
    }
};

StripRate vawRate(const Bed& bed, double slope, double critical) {
    // Strickler coefficient of the grain roughness, m^(1/3)/s.
    const double kGrain = grainStrickler(bed.dm);
    return excessHeadRate(VawHeads{slope, kGrain * 2.5, std::pow(slope, 1.1)},
                          criticalHeads(bed, critical, vawSubmergedDensity));
}

} // namespace

const FormulaInfo vawFormula = {
    "vaw",
    "VAW",
    "Bezzola, Fliessgewaesser-Hydraulik, VAW ETH Zurich lecture notes (Jaeggi's form of "
    "Meyer-Peter "
    "and Mueller)",
    0.04917,
    {},
    false,
    false,
    "#E69F00",
    &tabulatedCritical,
    &vawRate,
    vawSedimentDensity,
};

} // namespace tallorn
