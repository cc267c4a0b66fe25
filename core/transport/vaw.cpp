#include "core/transport/formulas.hpp"

#include <cmath>

namespace tallorn {

namespace {
// Relative submerged density of the VAW formula: the double result of 2.68 - 1, one unit in the
// last place above the double nearest to 1.68.
constexpr double vawSubmergedDensity = 1.6800000000000002;
// Sediment density that turns the volume rate into a mass rate, kg/m3.
constexpr double vawSedimentDensity = 2680;
} // namespace

void VAW::rates(const FlowData& flowData, const double& depth) {
    const double J = flowData.slope;
    const Constants& c = constants_.of(FormulaInputs::of(flowData, thetaCr), [&] {
        const double dm = flowData.dm;
        Constants made;
        // Strickler coefficient of the grain roughness, m^(1/3)/s.
        const double kGrain = 21.1 / std::pow(dm, 0.16666666666666666);
        made.thetaCrD = std::pow(flowData.d90 / dm, 0.6666666666666666) * thetaCr;
        made.grainVelocity = kGrain * 2.5;
        made.slopePower = std::pow(J, 1.1);
        made.criticalBare = thetaCr * vawSubmergedDensity * dm;
        made.criticalArmour = made.thetaCrD * vawSubmergedDensity * dm;
        return made;
    });
    thetaCrD = c.thetaCrD;
    QG0 = 0.0;
    QGD = 0.0;
    // k h^(2/3) J^0.5 is the grain velocity; with 2.5 J^0.6 and the excess head it gives m2/s.
    const double excessBare = depth * J - c.criticalBare;
    const double excessArmour = depth * J - c.criticalArmour;
    if (excessBare > 0 || excessArmour > 0) {
        const double depthPower = std::pow(depth, 0.6666666666666666);
        if (excessBare > 0) {
            QG0 = depthPower * c.grainVelocity * c.slopePower * excessBare;
        }
        if (excessArmour > 0) {
            QGD = depthPower * c.grainVelocity * c.slopePower * excessArmour;
        }
    }
    QG0 = QG0 * vawSedimentDensity;
    QGD = QGD * vawSedimentDensity;
}

} // namespace tallorn
