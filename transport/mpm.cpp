#include "transport/formulas.hpp"
#include "transport/physical_constants.hpp"

#include <cmath>

namespace tallorn {

void MPM::rates(const FlowData& flowData, const double& depth) {
    const double J = flowData.slope;
    const double dm = flowData.dm;
    // Armour layer: the coarser surface raises the critical value by (d90/dm)^(2/3).
    thetaCrD = std::pow(flowData.d90 / dm, 0.6666666666666666) * thetaCr;
    QG0 = 0.0;
    QGD = 0.0;
    // sqrt(g) * 8 * 2650 / 1.65 (21200 = 8 * 2650): turns the excess head^1.5 into kg/(s m).
    const double prefactor = std::pow(gravity, 0.5) * 21200 / relativeSubmergedDensity;
    // Excesses in metres of water: effective bed shear head minus its critical value.
    const double excessBare = J * depth * 0.85 - thetaCr * relativeSubmergedDensity * dm;
    if (excessBare > 0) {
        QG0 = prefactor * std::pow(excessBare, 1.5);
    }
    const double excessArmour = J * depth * 0.85 - thetaCrD * relativeSubmergedDensity * dm;
    if (excessArmour > 0) {
        QGD = prefactor * std::pow(excessArmour, 1.5);
    }
}

} // namespace tallorn
