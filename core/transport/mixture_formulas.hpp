#pragma once

// The bedload formulas of grain-size mixtures: Wilcock and Crowe (2003), Parker (1990) and
// Recking (2013), each the transport per unit width at a bed shear stress over a surface
// grain-size curve. SI units: the shear stress in Pa, grain sizes in metres in every equation
// (the curve's sizes in mm divided by 1000), rates q_b in m2/s (volume of grains per unit width).
//
// Each is made once for a curve (what depends only on the grains is worked then) and then gives
// the rate at any shear stress, a pure function of it. The reference value of each (tau*_rm of
// Wilcock and Crowe, the 0.0386 of Parker, tau*_m of Recking) is multiplied by a factor that a
// calibration may set; 1 leaves the published relation.

#include "core/grains/grain_size_curve.hpp"
#include "core/physical_constants.hpp"
#include "core/transport/class_strips.hpp"
#include "core/transport/formula.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tallorn {

// Millimetres, as a curve gives its sizes, to metres, as the equations take them.
inline constexpr double metresPerMillimetre = 0.001;

// x^2.5, x^4.5 and x^7.5 for x >= 0 as products and one square root: within a few units in the
// last place of std::pow, at a fraction of its cost over the classes and strips of a section.
inline double powerTwoAndAHalf(double x) {
    return x * x * std::sqrt(x);
}
inline double powerFourAndAHalf(double x) {
    const double x2 = x * x;
    return x2 * x2 * std::sqrt(x);
}
inline double powerSevenAndAHalf(double x) {
    const double x2 = x * x;
    const double x4 = x2 * x2;
    return x4 * x2 * x * std::sqrt(x);
}

// The bed shear stress rho g h J over a strip of depth `depth` (m) at energy slope `slope`, Pa.
inline double stripShearStress(double depth, double slope) {
    return waterDensity * gravity * depth * slope;
}

// Why a formula of mixtures cannot be computed for `bed`: it has no surface curve. nullptr when
// it has one.
const char* surfaceCurveRefusal(const Bed& bed);
// What a formula of mixtures says without a curve.
inline constexpr const char* needsSurfaceCurve = "needs a surface grain-size curve";

// u*^3 / ((s - 1) g) with u* = (tau / rho)^(1/2), m2/s: what turns a dimensionless transport W*
// of a class, times its fraction, into its rate q_bi at bed shear stress `tau` (Pa).
double fractionTransportScale(double tau);

// The rate of a formula of fractions at one shear stress.
struct MixtureLoad {
    double total = 0.0;           // q_b, m2/s: the sum of the rates of the classes
    std::vector<double> perClass; // q_bi, m2/s, of each of the formula's classes, finest first
    // The median size of the load, mm: where the load, spread over the classes' bounds, is half
    // finer. Nothing when the load is zero.
    std::optional<double> medianSizeMm;
};

// The median size, mm, of the load `perClass` (any unit, one value for each of `classes`): the
// size at which the cumulative load over the classes' bounds reaches half of it, linear in log2
// of the size within a class. Nothing when the load is zero. This is what a sum of rates over the
// strips of a section gives its median by.
std::optional<double> loadMedianSizeMm(const std::vector<GrainClass>& classes,
                                       const std::vector<double>& perClass);

// What the formulas of size fractions share in giving their rates at one shear stress `tau` (Pa):
// no load where tau <= 0 (zeros into `perClass` of `classes` values, skipped when nullptr: true is
// returned then), ...
inline bool withoutShear(double tau, std::size_t classes, double* perClass) {
    if (!(tau <= 0.0)) {
        return false;
    }
    if (perClass != nullptr) {
        std::fill(perClass, perClass + classes, 0.0);
    }
    return true;
}
// ... the rate `classRate(i)` of each class i into `perClass` (skipped when nullptr) and their sum
// in class order returned, ...
template <typename ClassRate>
double sumOfClasses(std::size_t classes, double* perClass, ClassRate classRate) {
    double total = 0.0;
    for (std::size_t i = 0; i < classes; ++i) {
        const double q = classRate(i);
        if (perClass != nullptr) {
            perClass[i] = q;
        }
        total += q;
    }
    return total;
}
// ... and the load with its median size from `formula.rates` (Formula is WilcockCrowe or
// Parker1990).
template <typename Formula> MixtureLoad loadWithMedian(const Formula& formula, double tau) {
    MixtureLoad load;
    load.perClass.assign(formula.classes().size(), 0.0);
    load.total = formula.rates(tau, load.perClass.data());
    load.medianSizeMm = loadMedianSizeMm(formula.classes(), load.perClass);
    return load;
}

// Wilcock and Crowe (2003), over every class of the surface, sand and gravel.
class WilcockCrowe {
public:
    explicit WilcockCrowe(const GrainSizeCurve& curve, double referenceFactor = 1.0);

    const std::vector<GrainClass>& classes() const { return classes_; }
    // tau*_rm = factor (0.021 + 0.015 exp(-20 Fs)), dimensionless.
    double referenceShields() const { return referenceShields_; }
    // tau_rm = tau*_rm (s - 1) rho g Dsm, Pa.
    double referenceStress() const { return referenceStress_; }
    // The hiding exponent b of class i, 0.67 / (1 + exp(1.5 - Di/Dsm)).
    double hidingExponent(std::size_t i) const { return hidingExponent_[i]; }
    // tau_ri = tau_rm (Di/Dsm)^b of class i, Pa.
    double classReferenceStress(std::size_t i) const { return classReferenceStress_[i]; }

    // The rate at bed shear stress `tau` (Pa); zero where tau <= 0.
    MixtureLoad load(double tau) const;
    // The same without the median: q_bi of each class into `perClass` (skipped when nullptr;
    // zeros where tau <= 0) and q_b, their sum in class order, returned.
    double rates(double tau, double* perClass) const;

private:
    std::vector<GrainClass> classes_;
    double referenceShields_ = 0.0;
    double referenceStress_ = 0.0;
    std::vector<double> hidingExponent_;
    std::vector<double> classReferenceStress_;
    std::vector<double> inverseReferenceStress_; // 1 / tau_ri of each class, 1/Pa
    std::vector<double> lowerBranchScale_;       // 0.002 / tau_ri^7.5 of each class
};

// What Parker's relation says of a curve without gravel: why it is not computed, and the whole
// sentence.
inline constexpr const char* curveWithoutGravel = "the curve has no gravel";
inline constexpr const char* parkerWithoutGravel = "not computed, the curve has no gravel";

// Omega_0 and sigma_0 of Parker's strain functions at phi_sgo.
struct ParkerStrain {
    double omega0 = 0.0;
    double sigma0 = 0.0;
};
// Linear between the points of Parker's table, held at its first and last point beyond them.
ParkerStrain parkerStrain(double phiSgo);

// Parker (1990), surface-based, over the gravel classes of the surface (2 mm and coarser), their
// fractions rescaled to sum to one.
class Parker1990 {
public:
    // Throws Failure (rejectedInput) with the message `parkerWithoutGravel` when no gravel class
    // holds any of the surface (`applies`).
    explicit Parker1990(const GrainSizeCurve& curve, double referenceFactor = 1.0);
    // Whether the relation can be computed for `curve`: some of its surface is gravel.
    static bool applies(const GrainSizeCurve& curve);

    // The gravel classes with their rescaled fractions.
    const std::vector<GrainClass>& classes() const { return classes_; }
    // Dsg, mm, and sigma (psi scale) of the gravel classes.
    double geometricMeanMm() const { return geometricMeanMm_; }
    double psiDeviation() const { return psiDeviation_; }
    // factor * 0.0386: the reference Shields value of the surface's geometric mean size.
    double referenceShields() const { return referenceShields_; }

    // The rate at bed shear stress `tau` (Pa); zero where tau <= 0.
    MixtureLoad load(double tau) const;
    // As WilcockCrowe::rates.
    double rates(double tau, double* perClass) const;

private:
    std::vector<GrainClass> classes_;
    std::vector<double> hiding_;      // (Di/Dsg)^-0.0951 of each class
    std::vector<double> hidingPower_; // its power 14.2, for G below phi = 1
    double geometricMeanMm_ = 0.0;
    double psiDeviation_ = 0.0;
    double referenceShields_ = 0.0;
    double meanSizeM_ = 0.0; // Dsg, m
};

// Recking (2013), with the surface's D84 and D50 and the energy slope.
class Recking2013 {
public:
    // `slope` is the energy slope J, a fraction.
    Recking2013(const GrainSizeCurve& curve, double slope, double referenceFactor = 1.0);

    // tau*_m = factor (5 J + 0.06) (D84/D50)^(4.4 sqrt(J) - 1.5), dimensionless.
    double referenceShields() const { return referenceShields_; }
    // The published tau*_m of a surface of D84/D50 `sorting` at the energy slope `slope`.
    static double publishedReferenceShields(double sorting, double slope);

    // q_b, m2/s, at bed shear stress `tau` (Pa); zero where tau <= 0.
    double load(double tau) const;

private:
    double d84M_ = 0.0;
    double referenceShields_ = 0.0;
};

// The strip rate, kg/(s m), and the rates per class of a formula of size fractions made for a
// run (`Formula` is WilcockCrowe or Parker1990): rho_s q_b at the strip's shear stress.
template <typename Formula>
StripRate surfaceStripRate(std::shared_ptr<const Formula> formula, double slope) {
    return [formula = std::move(formula), slope](const StripFlow& strip) {
        StripRates r;
        r.bare = sedimentDensity * formula->rates(stripShearStress(strip.depth, slope), nullptr);
        return r;
    };
}
template <typename Formula>
FractionRate surfaceFractionRate(std::shared_ptr<const Formula> formula, double slope) {
    FractionRate fractions{formula->classes(), {}, {}};
    const auto rates = [formula, slope](const StripFlow& strip, double* perClass) {
        const double total = formula->rates(stripShearStress(strip.depth, slope), perClass);
        for (std::size_t i = 0; i < formula->classes().size(); ++i) {
            perClass[i] = sedimentDensity * perClass[i];
        }
        return sedimentDensity * total;
    };
    fractions.rate = rates;
    // The strips summed with the formula's rates called directly, not through `rate`.
    fractions.integrate = [rates, classes = fractions.classes.size()](
                              const Profile& profile, const SectionState& state, double minDepth,
                              std::vector<double>& perClass) {
        return sumClassesOverStrips(profile, state, minDepth, classes, rates, perClass);
    };
    return fractions;
}

} // namespace tallorn
