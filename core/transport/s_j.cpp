#include "core/physical_constants.hpp"
#include "core/transport/formulas.hpp"

#include <cmath>

namespace tallorn {

void S_J::rates(const FlowData& flowData, const double& depth) {
    const double J = flowData.slope;
    const Constants& c = constants_.of(FormulaInputs::of(flowData, thetaCr), [&] {
        Constants made;
        // The bed slope lowers the critical value: cos(atan J) (1 - J / tan phi) thetaCr.
        made.corrected =
            std::cos(std::atan(J)) * (1 - J / std::tan(flowData.reposeAngle)) * thetaCr;
        // 6424.242424242425 = 4 * 2650 / 1.65: rate per unit width and per m/s of velocity.
        made.factor =
            std::pow(flowData.d90 / flowData.d30, 0.2) * 6424.242424242425 * std::pow(J, 0.6);
        made.critical = made.corrected * relativeSubmergedDensity * flowData.dm;
        return made;
    });
    // The armour layer has the same corrected critical value: both rates are the same.
    thetaCrD = c.corrected;
    QG0 = 0.0;
    QGD = 0.0;
    const double excess = depth * J - c.critical;
    if (excess > 0) {
        QG0 = c.factor * excess;
        QGD = c.factor * excess;
    }
}

} // namespace tallorn
