#include "transport/formulas.hpp"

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
    const double dm = flowData.dm;
    // Strickler coefficient of the grain roughness, m^(1/3)/s.
    const double kGrain = 21.1 / std::pow(dm, 0.16666666666666666);
    thetaCrD = std::pow(flowData.d90 / dm, 0.6666666666666666) * thetaCr;
    QG0 = 0.0;
    QGD = 0.0;
    // k h^(2/3) J^0.5 is the grain velocity; with 2.5 J^0.6 and the excess head it gives m2/s.
    const double excessBare = depth * J - thetaCr * vawSubmergedDensity * dm;
    if (excessBare > 0) {
        QG0 = std::pow(depth, 0.6666666666666666) * (kGrain * 2.5) * std::pow(J, 1.1) * excessBare;
    }
    const double excessArmour = depth * J - thetaCrD * vawSubmergedDensity * dm;
    if (excessArmour > 0) {
        QGD =
            std::pow(depth, 0.6666666666666666) * (kGrain * 2.5) * std::pow(J, 1.1) * excessArmour;
    }
    QG0 = QG0 * vawSedimentDensity;
    QGD = QGD * vawSedimentDensity;
}

} // namespace tallorn
