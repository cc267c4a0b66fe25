#include "core/physical_constants.hpp"
#include "core/transport/formulas.hpp"

#include <cmath>

namespace tallorn {

void MPM::rates(const FlowData& flowData, const double& depth) {
    const double J = flowData.slope;
    const Constants& c = constants_.of(FormulaInputs::of(flowData, thetaCr), [&] {
        const double dm = flowData.dm;
        Constants made;
        // Armour layer: the coarser surface raises the critical value by (d90/dm)^(2/3).
        made.thetaCrD = std::pow(flowData.d90 / dm, 0.6666666666666666) * thetaCr;
        // sqrt(g) * 8 * 2650 / 1.65 (21200 = 8 * 2650): turns the excess head^1.5 into kg/(s m).
        made.prefactor = std::pow(gravity, 0.5) * 21200 / relativeSubmergedDensity;
        made.criticalBare = thetaCr * relativeSubmergedDensity * dm;
        made.criticalArmour = made.thetaCrD * relativeSubmergedDensity * dm;
        return made;
    });
    thetaCrD = c.thetaCrD;
    QG0 = 0.0;
    QGD = 0.0;
    // Excesses in metres of water: effective bed shear head minus its critical value.
    const double excessBare = J * depth * 0.85 - c.criticalBare;
    if (excessBare > 0) {
        QG0 = c.prefactor * std::pow(excessBare, 1.5);
    }
    const double excessArmour = J * depth * 0.85 - c.criticalArmour;
    if (excessArmour > 0) {
        QGD = c.prefactor * std::pow(excessArmour, 1.5);
    }
}

} // namespace tallorn
