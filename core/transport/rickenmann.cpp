#include "core/physical_constants.hpp"
#include "core/transport/formulas.hpp"

#include <cmath>

namespace tallorn {

namespace {

// Critical Shields parameter from the dimensionless grain diameter D*, van Rijn (1984); each
// upper bound belongs to its own range.
double criticalShields(double dStar) {
    if (dStar <= 4) {
        return 0.24 / dStar;
    }
    if (dStar <= 10) {
        return 0.14 / std::pow(dStar, 0.64);
    }
    if (dStar <= 20) {
        return 0.04 / std::pow(dStar, 0.1);
    }
    if (dStar <= 150) {
        return std::pow(dStar, 0.29) * 0.013;
    }
    return 0.055;
}

} // namespace

void Rickenmann::rates(const FlowData& flowData, const double& depth, const double& discharge,
                       const double& topWidth, const double& flowArea) {
    QG0 = 0.0;
    QGD = 0.0;
    const double J = flowData.slope;
    const double dm = flowData.dm;
    // The critical value is the formula's own result, not an input: it is left out of the key.
    const Constants& c = constants_.of(FormulaInputs::of(flowData, 0.0), [&] {
        Constants made;
        // Dimensionless grain diameter D* = (c)^(1/3) d with the constant c = 1.4715e11 (1/m3)
        // = 9.81 x 1.5 / (1e-5)^2: a relative submerged density of 1.5 and a kinematic
        // viscosity of 1e-5 m2/s. The textbook g (s - 1) / nu^2 of water (1.65, 1e-6 m2/s) is
        // 1.62e13, about 110 times larger, so this D* is about 4.8 times smaller than the usual
        // one for the same grain. The constant is the formula's own; dStarGrain is taken as
        // entered in the file.
        const double dStar = std::pow(1.4715e11, 0.3333333333333333) * flowData.dStarGrain;
        made.thetaCr = criticalShields(dStar);
        // 8215 = 3.1 * 2650.
        made.factor = std::pow(flowData.d90 / flowData.d30, 0.2) *
                      (std::pow(dm, 1.5) * (std::sqrt(gravity) * 8215));
        return made;
    });
    thetaCr = c.thetaCr;
    // Shields parameter of the flow.
    const double theta = J * depth / relativeSubmergedDensity / dm;
    // Froude number of the section; 1 when the section has no area or no width.
    double froude = 1;
    if (flowArea > 0 && topWidth > 0) {
        froude = discharge / std::sqrt(flowArea * (flowArea * flowArea) * gravity / topWidth);
    }
    if (theta - thetaCr > 0) {
        QG0 = c.factor * std::sqrt(theta) * (theta - thetaCr) * std::pow(froude, 1.1);
        QGD = QG0;
    }
}

} // namespace tallorn
