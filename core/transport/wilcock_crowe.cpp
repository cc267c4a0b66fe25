// Wilcock and Crowe (2003), "Surface-based transport model for mixed-size sediment", Journal of
// Hydraulic Engineering 129(2), 120-128. Over every class i of the surface, sand included:
// tau*_rm = 0.021 + 0.015 exp(-20 Fs) with the sand fraction Fs of the surface; the reference
// stress of its geometric mean size Dsm, tau_rm = tau*_rm (s - 1) rho g Dsm; that of class i,
// tau_ri = tau_rm (Di/Dsm)^b with b = 0.67 / (1 + exp(1.5 - Di/Dsm)); with phi = tau / tau_ri,
// W*_i = 0.002 phi^7.5 below phi = 1.35 and 14 (1 - 0.894 / phi^0.5)^4.5 above; and the rate
// q_bi = W*_i F_i u*^3 / ((s - 1) g).
#include "core/physical_constants.hpp"
#include "core/transport/mixture_formulas.hpp"
#include "core/transport/registry.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tallorn {

namespace {

// Where the two branches of W* meet.
constexpr double branchPhi = 1.35;

} // namespace

WilcockCrowe::WilcockCrowe(const GrainSizeCurve& curve, double referenceFactor)
    : classes_(curve.classes()) {
    const GrainSizeStatistics& statistics = curve.statistics();
    const double meanSize = statistics.geometricMeanMm * metresPerMillimetre;
    referenceShields_ = referenceFactor * (0.021 + 0.015 * std::exp(-20 * statistics.sandFraction));
    referenceStress_ =
        referenceShields_ * relativeSubmergedDensity * waterDensity * gravity * meanSize;
    hidingExponent_.reserve(classes_.size());
    classReferenceStress_.reserve(classes_.size());
    for (const GrainClass& c : classes_) {
        const double ratio = c.sizeMm * metresPerMillimetre / meanSize;
        const double b = 0.67 / (1 + std::exp(1.5 - ratio));
        hidingExponent_.push_back(b);
        classReferenceStress_.push_back(referenceStress_ * std::pow(ratio, b));
        inverseReferenceStress_.push_back(1.0 / classReferenceStress_.back());
        lowerBranchScale_.push_back(0.002 / powerSevenAndAHalf(classReferenceStress_.back()));
    }
}

double WilcockCrowe::rates(double tau, double* perClass) const {
    if (withoutShear(tau, classes_.size(), perClass)) {
        return 0.0;
    }
    const double scale = fractionTransportScale(tau);
    // Below the branch point W* = 0.002 (tau / tau_ri)^7.5 = tau^7.5 times 0.002 / tau_ri^7.5 of
    // the class: one power of the strip's stress for all classes.
    const double stressPower = powerSevenAndAHalf(tau);
    return sumOfClasses(classes_.size(), perClass, [&](std::size_t i) {
        const double phi = tau * inverseReferenceStress_[i];
        const double transport = phi < branchPhi
                                     ? stressPower * lowerBranchScale_[i]
                                     : 14 * powerFourAndAHalf(1 - 0.894 / std::sqrt(phi));
        return transport * classes_[i].fraction * scale;
    });
}

MixtureLoad WilcockCrowe::load(double tau) const {
    return loadWithMedian(*this, tau);
}

namespace {

// tau*_rm of the surface, times the factor of `critical` over the published value.
std::shared_ptr<const WilcockCrowe> madeFor(const Bed& bed, double critical) {
    const double published = WilcockCrowe(*bed.surface).referenceShields();
    return std::make_shared<const WilcockCrowe>(*bed.surface, critical / published);
}

double wcCritical(const FormulaInfo& /*formula*/, const Bed& bed, double /*slope*/) {
    return WilcockCrowe(*bed.surface).referenceShields();
}

StripRate wcRate(const Bed& bed, double slope, double critical) {
    return surfaceStripRate(madeFor(bed, critical), slope);
}

FractionRate wcFractions(const Bed& bed, double slope, double critical) {
    return surfaceFractionRate(madeFor(bed, critical), slope);
}

} // namespace

const FormulaInfo wilcockCroweFormula = {
    "wc2003",
    "Wilcock-Crowe 2003",
    "Wilcock and Crowe (2003), Journal of Hydraulic Engineering 129(2)",
    0.036,
    {surfaceCurveInput},
    false,
    false,
    "#56B4E9",
    &wcCritical,
    &wcRate,
    sedimentDensity,
    Beds::surface,
    Threshold::referenceTransport,
    0.002,
    &wcFractions,
    &surfaceCurveRefusal,
};

} // namespace tallorn
