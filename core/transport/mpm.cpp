// Meyer-Peter and Mueller (1948), "Formulas for bed-load transport", Proc. 2nd Meeting IAHR,
// Stockholm: q* = 8 (theta' - theta_cr)^(3/2), the mass rate q_b = rho_s (g (s - 1) dm^3)^(1/2) q*,
// with the effective Shields parameter theta' = 0.85 J h / ((s - 1) dm). The 0.85 is the form-drag
// reduction (k_r/k)^(3/2) of the bed shear for a plane gravel bed.
#include "core/transport/excess_shear.hpp"
#include "core/transport/registry.hpp"

namespace tallorn {

namespace {

// q* = 8 (theta' - theta_cr)^(3/2) of the share 0.85 of the bed shear that acts on the grains.
constexpr ExcessShieldsLaw meyerPeterMueller{8, 0.85};

StripRate mpmRate(const Bed& bed, double slope, double critical) {
    return excessShieldsRate(meyerPeterMueller, bed, slope, critical);
}

} // namespace

const FormulaInfo mpmFormula = {
    "mpm",    "MPM",     "Meyer-Peter and Mueller (1948), Proc. 2nd Meeting IAHR, Stockholm",
    0.047,    {},        false,
    false,    "#0072B2", &tabulatedCritical,
    &mpmRate,
};

} // namespace tallorn
