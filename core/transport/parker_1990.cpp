// Parker (1990), "Surface-based bedload transport relation for gravel rivers", Journal of
// Hydraulic Research 28(4), 417-436. Over the gravel classes of the surface (2 mm and coarser),
// their fractions F_i rescaled to sum to one, with their geometric mean size Dsg and their
// deviation sigma on the psi scale: phi_sgo = tau*_sg / 0.0386 with
// tau*_sg = tau / ((s - 1) rho g Dsg); the hiding correction omega = 1 + (sigma / sigma_0)
// (omega_0 - 1) with the strain functions omega_0 and sigma_0 of phi_sgo; for class i,
// phi_i = omega phi_sgo (Di/Dsg)^-0.0951 and W*_i = 0.00218 G(phi_i), with
// G = 5474 (1 - 0.853/phi)^4.5 above phi = 1.59, exp(14.2 (phi - 1) - 9.28 (phi - 1)^2) from 1 to
// 1.59 and phi^14.2 below 1; the rate q_bi = W*_i F_i u*^3 / ((s - 1) g).
#include "core/physical_constants.hpp"
#include "core/transport/mixture_formulas.hpp"
#include "core/transport/registry.hpp"
#include "util/error.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace tallorn {

namespace {

// The reference Shields value of the surface's geometric mean size.
constexpr double referenceShieldsSgo = 0.0386;
// The exponent of the hiding function (Di/Dsg)^-0.0951.
constexpr double hidingExponent = -0.0951;

struct StrainRow {
    double phiSgo;
    double omega0;
    double sigma0;
};

// The strain functions omega_0(phi_sgo) and sigma_0(phi_sgo) of Parker (1990), his table of
// points, phi_sgo rising.
constexpr std::array<StrainRow, 36> strainTable = {{
    {0.6684, 1.011, 0.8157}, {0.7639, 1.011, 0.8157}, {0.8601, 1.01, 0.8182},
    {0.9096, 1.008, 0.8233}, {0.9615, 1.004, 0.8333}, {1.0, 0.9997, 0.8439},
    {1.055, 0.9903, 0.8621}, {1.108, 0.9789, 0.8825}, {1.197, 0.9567, 0.9214},
    {1.302, 0.9273, 0.9723}, {1.407, 0.8964, 1.025},  {1.529, 0.8604, 1.083},
    {1.641, 0.8287, 1.13},   {1.702, 0.8123, 1.153},  {1.832, 0.7796, 1.196},
    {1.937, 0.7554, 1.225},  {2.044, 0.7326, 1.25},   {2.261, 0.6928, 1.287},
    {2.499, 0.6585, 1.313},  {2.732, 0.6345, 1.333},  {2.993, 0.615, 1.352},
    {3.477, 0.5877, 1.38},   {4.075, 0.564, 1.403},   {4.469, 0.5523, 1.414},
    {5.016, 0.5395, 1.426},  {6.158, 0.5209, 1.444},  {7.821, 0.5045, 1.458},
    {10.06, 0.4917, 1.469},  {14.38, 0.479, 1.48},    {19.97, 0.4712, 1.486},
    {25.79, 0.4668, 1.49},   {38.57, 0.462, 1.493},   {68.74, 0.4578, 1.497},
    {91.95, 0.4564, 1.498},  {231.2, 0.4541, 1.499},  {2320, 0.4527, 1.5},
}};

// Parker's G: the dimensionless transport of a class over 0.00218, at phi = m h with m the
// strip's omega phi_sgo and h the class's hiding; below 1 phi^14.2 = m^14.2 h^14.2 with
// `mobilityPower` = m^14.2 worked once a strip and `hidingPower` = h^14.2 once a class.
double parkerG(double phi, double mobilityPower, double hidingPower) {
    // A curve far wider than Parker's data (sigma well above sigma_0) drives omega, and with it
    // phi, to zero and below at high stresses: no transport, as phi^14.2 tends to it.
    if (!(phi > 0.0)) {
        return 0.0;
    }
    if (phi > 1.59) {
        return 5474 * powerFourAndAHalf(1 - 0.853 / phi);
    }
    if (phi >= 1) {
        const double excess = phi - 1;
        return std::exp(14.2 * excess - 9.28 * excess * excess);
    }
    return mobilityPower * hidingPower;
}

std::vector<GrainClass> gravelClasses(const GrainSizeCurve& curve) {
    std::vector<GrainClass> gravel;
    double total = 0.0;
    for (const GrainClass& c : curve.classes()) {
        if (!c.isSand()) {
            gravel.push_back(c);
            total += c.fraction;
        }
    }
    for (GrainClass& c : gravel) {
        c.fraction /= total;
    }
    return gravel;
}

} // namespace

ParkerStrain parkerStrain(double phiSgo) {
    if (!(phiSgo > strainTable.front().phiSgo)) {
        return {strainTable.front().omega0, strainTable.front().sigma0};
    }
    for (std::size_t k = 1; k < strainTable.size(); ++k) {
        const StrainRow& upper = strainTable[k];
        if (phiSgo <= upper.phiSgo) {
            const StrainRow& lower = strainTable[k - 1];
            const double share = (phiSgo - lower.phiSgo) / (upper.phiSgo - lower.phiSgo);
            return {lower.omega0 + share * (upper.omega0 - lower.omega0),
                    lower.sigma0 + share * (upper.sigma0 - lower.sigma0)};
        }
    }
    return {strainTable.back().omega0, strainTable.back().sigma0};
}

bool Parker1990::applies(const GrainSizeCurve& curve) {
    double gravel = 0.0;
    for (const GrainClass& c : curve.classes()) {
        if (!c.isSand()) {
            gravel += c.fraction;
        }
    }
    return gravel > 0.0;
}

Parker1990::Parker1990(const GrainSizeCurve& curve, double referenceFactor) {
    if (!applies(curve)) {
        throw Failure(FailureKind::rejectedInput, parkerWithoutGravel);
    }
    classes_ = gravelClasses(curve);
    const PsiMoments moments = psiMoments(classes_);
    geometricMeanMm_ = moments.geometricMeanMm;
    psiDeviation_ = moments.deviation;
    meanSizeM_ = geometricMeanMm_ * metresPerMillimetre;
    referenceShields_ = referenceFactor * referenceShieldsSgo;
    hiding_.reserve(classes_.size());
    for (const GrainClass& c : classes_) {
        const double ratio = c.sizeMm * metresPerMillimetre / meanSizeM_;
        hiding_.push_back(std::pow(ratio, hidingExponent));
        hidingPower_.push_back(std::pow(hiding_.back(), 14.2));
    }
}

double Parker1990::rates(double tau, double* perClass) const {
    if (withoutShear(tau, classes_.size(), perClass)) {
        return 0.0;
    }
    const double shieldsSg = tau / (relativeSubmergedDensity * waterDensity * gravity * meanSizeM_);
    const double phiSgo = shieldsSg / referenceShields_;
    const ParkerStrain strain = parkerStrain(phiSgo);
    const double omega = 1 + psiDeviation_ / strain.sigma0 * (strain.omega0 - 1);
    const double scale = fractionTransportScale(tau);
    const double mobility = omega * phiSgo;
    const double mobilityPower = std::pow(mobility, 14.2);
    return sumOfClasses(classes_.size(), perClass, [&](std::size_t i) {
        const double phi = mobility * hiding_[i];
        return 0.00218 * parkerG(phi, mobilityPower, hidingPower_[i]) * classes_[i].fraction *
               scale;
    });
}

MixtureLoad Parker1990::load(double tau) const {
    return loadWithMedian(*this, tau);
}

namespace {

std::shared_ptr<const Parker1990> madeFor(const Bed& bed, double critical) {
    return std::make_shared<const Parker1990>(*bed.surface, critical / referenceShieldsSgo);
}

StripRate parkerRate(const Bed& bed, double slope, double critical) {
    return surfaceStripRate(madeFor(bed, critical), slope);
}

FractionRate parkerFractions(const Bed& bed, double slope, double critical) {
    return surfaceFractionRate(madeFor(bed, critical), slope);
}

const char* parkerRefusal(const Bed& bed) {
    if (!bed.surface) {
        return needsSurfaceCurve;
    }
    return Parker1990::applies(*bed.surface) ? nullptr : curveWithoutGravel;
}

} // namespace

const FormulaInfo parkerFormula = {
    "parker1990",
    "Parker 1990",
    "Parker (1990), Journal of Hydraulic Research 28(4)",
    referenceShieldsSgo,
    {surfaceCurveInput},
    false,
    false,
    "#D55E00",
    &tabulatedCritical,
    &parkerRate,
    sedimentDensity,
    Beds::surface,
    Threshold::referenceTransport,
    0.00218,
    &parkerFractions,
    &parkerRefusal,
};

} // namespace tallorn
