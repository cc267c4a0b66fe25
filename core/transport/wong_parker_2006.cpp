// Wong and Parker (2006), "Reanalysis and correction of bed-load relation of Meyer-Peter and
// Mueller using their own database", Journal of Hydraulic Engineering 132(11), 1159-1168:
// q* = 3.97 (theta - 0.0495)^(3/2), the mass rate q_b = rho_s (g (s - 1) dm^3)^(1/2) q*, with the
// Shields parameter theta = J h / ((s - 1) dm) of the whole bed shear: their reanalysis of the
// flume data finds no form drag to remove, so there is no share 0.85 as in Meyer-Peter and
// Mueller's relation. The armour layer raises the critical value as for the other relations of
// the excess shear.
#include "core/transport/excess_shear.hpp"
#include "core/transport/registry.hpp"

namespace tallorn {

namespace {

// q* = 3.97 (theta - theta_cr)^(3/2) of the whole bed shear.
constexpr ExcessShieldsLaw wongParker{3.97, 1.0};

StripRate wongParkerRate(const Bed& bed, double slope, double critical) {
    return excessShieldsRate(wongParker, bed, slope, critical);
}

} // namespace

extern const FormulaInfo wongParkerFormula;
const FormulaInfo wongParkerFormula = {
    "wp2006",
    "Wong-Parker 2006",
    "Wong and Parker (2006), Journal of Hydraulic Engineering 132(11)",
    0.0495,
    {},
    false,
    false,
    "#117733",
    &tabulatedCritical,
    &wongParkerRate,
};

} // namespace tallorn
