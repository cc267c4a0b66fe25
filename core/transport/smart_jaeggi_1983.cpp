// Smart and Jaeggi (1983), "Sedimenttransport in steilen Gerinnen", VAW Mitteilung 64:
// q_b = 4 / (s - 1) (d90/d30)^0.2 J^0.6 h v (J - theta_cr,J (s - 1) dm / h) as a mass rate, with
// the critical Shields parameter corrected for the bed slope. The rates per unit width lack the
// velocity v: the integration multiplies the section totals by the mean velocity.
#include "core/physical_constants.hpp"
#include "core/transport/registry.hpp"

#include <cmath>

namespace tallorn {

namespace {

StripRate sjRate(const Bed& bed, double slope, double thetaCr) {
    const double J = slope;
    // The bed slope lowers the critical value: cos(atan J) (1 - J / tan phi) thetaCr.
    const double corrected = std::cos(std::atan(J)) * (1 - J / std::tan(bed.reposeAngle)) * thetaCr;
    // 6424.242424242425 = 4 * 2650 / 1.65: rate per unit width and per m/s of velocity.
    const double factor = std::pow(bed.d90 / bed.d30, 0.2) * 6424.242424242425 * std::pow(J, 0.6);
    const double critical = corrected * relativeSubmergedDensity * bed.dm;
    return [=](const StripFlow& strip) {
        // The armour layer has the same corrected critical value: both rates are the same.
        StripRates r;
        const double excess = strip.depth * J - critical;
        if (excess > 0) {
            r.bare = factor * excess;
            r.armour = factor * excess;
        }
        return r;
    };
}

} // namespace

const FormulaInfo sjFormula = {
    "sj",
    "S&J",
    "Smart and Jaeggi (1983), VAW Mitteilung 64, ETH Zurich",
    0.05,
    {d30Input, reposeAngleInput},
    true,
    false,
    "#009E73",
    &tabulatedCritical,
    &sjRate,
};

} // namespace tallorn
