#include "transport/formulas.hpp"
#include "transport/physical_constants.hpp"

#include <cmath>

namespace tallorn {

void S_J::rates(const FlowData& flowData, const double& depth) {
    const double J = flowData.slope;
    const double dm = flowData.dm;
    // The bed slope lowers the critical value: cos(atan J) (1 - J / tan phi) thetaCr.
    const double corrected =
        std::cos(std::atan(J)) * (1 - J / std::tan(flowData.reposeAngle)) * thetaCr;
    thetaCrD = corrected;
    QG0 = 0.0;
    QGD = 0.0;
    // 6424.242424242425 = 4 * 2650 / 1.65: rate per unit width and per m/s of velocity.
    const double excessBare = depth * J - corrected * relativeSubmergedDensity * dm;
    if (excessBare > 0) {
        QG0 = std::pow(flowData.d90 / flowData.d30, 0.2) * 6424.242424242425 * std::pow(J, 0.6) *
              excessBare;
    }
    const double excessArmour = depth * J - thetaCrD * relativeSubmergedDensity * dm;
    if (excessArmour > 0) {
        QGD = std::pow(flowData.d90 / flowData.d30, 0.2) * 6424.242424242425 * std::pow(J, 0.6) *
              excessArmour;
    }
}

} // namespace tallorn
