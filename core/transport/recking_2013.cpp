// Recking (2013), "Simple method for calculating reach-averaged bed-load transport", Journal of
// Hydraulic Engineering 139(1), 70-75. With the surface's D84 and D50 and the energy slope J:
// tau*_84 = tau / ((s - 1) rho g D84); the Shields value of full mobility
// tau*_m = (5 J + 0.06) (D84/D50)^(4.4 sqrt(J) - 1.5); Phi = 14 tau*_84^2.5 /
// (1 + (tau*_m / tau*_84)^4); and the rate q_b = Phi ((s - 1) g D84^3)^(1/2).
#include "core/physical_constants.hpp"
#include "core/transport/mixture_formulas.hpp"
#include "core/transport/registry.hpp"

#include <cmath>
#include <memory>

namespace tallorn {

double Recking2013::publishedReferenceShields(double sorting, double slope) {
    return (5 * slope + 0.06) * std::pow(sorting, 4.4 * std::sqrt(slope) - 1.5);
}

Recking2013::Recking2013(const GrainSizeCurve& curve, double slope, double referenceFactor) {
    const GrainSizeStatistics& statistics = curve.statistics();
    d84M_ = statistics.d84Mm * metresPerMillimetre;
    const double d50M = statistics.d50Mm * metresPerMillimetre;
    referenceShields_ = referenceFactor * publishedReferenceShields(d84M_ / d50M, slope);
}

double Recking2013::load(double tau) const {
    if (tau <= 0.0) {
        return 0.0;
    }
    const double shields84 = tau / (relativeSubmergedDensity * waterDensity * gravity * d84M_);
    const double mobility = referenceShields_ / shields84;
    const double phi =
        14 * powerTwoAndAHalf(shields84) / (1 + (mobility * mobility) * (mobility * mobility));
    return phi * std::sqrt(relativeSubmergedDensity * gravity * d84M_ * d84M_ * d84M_);
}

namespace {

double reckingCritical(const FormulaInfo& /*formula*/, const Bed& bed, double slope) {
    return Recking2013(*bed.surface, slope).referenceShields();
}

StripRate reckingRate(const Bed& bed, double slope, double critical) {
    const double published = Recking2013(*bed.surface, slope).referenceShields();
    return [formula = Recking2013(*bed.surface, slope, critical / published),
            slope](const StripFlow& strip) {
        StripRates r;
        r.bare = sedimentDensity * formula.load(stripShearStress(strip.depth, slope));
        return r;
    };
}

} // namespace

const FormulaInfo reckingFormula = {
    "recking2013",
    "Recking 2013",
    "Recking (2013), Journal of Hydraulic Engineering 139(1)",
    0.0,
    {surfaceCurveInput},
    false,
    false,
    "#332288",
    &reckingCritical,
    &reckingRate,
    sedimentDensity,
    Beds::surface,
    Threshold::none,
    0.0,
    nullptr,
    &surfaceCurveRefusal,
};

} // namespace tallorn
