/*
 * Computes a mean velocity or the equivalent Strickler coefficient, both through one dimensionless
 * velocity ratio, so that the two agree at a given slope up to rounding. Inputs are checked before
 * any root or power is taken, and a rejected one throws Failure.
 */
#include "core/hydraulics/variable_power.hpp"

#include "core/physical_constants.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <cmath>
#include <string>

namespace tallorn {
namespace {

void checkPositive(double value, const char* what) {
    // NaN compares false with zero, so only the isfinite test stops it.
    if (!std::isfinite(value) || value <= 0.0) {
        throw Failure(FailureKind::rejectedInput, std::string("the ") + what +
                                                      " of the resistance equation must be a "
                                                      "finite positive number: " +
                                                      printedNumber(value));
    }
}

} // namespace

double vpeVelocityRatio(double relativeSubmergence) {
    checkPositive(relativeSubmergence, "relative submergence R/D84");
    const double a1 = vpeDeepFlowCoefficient;
    const double a2 = vpeRoughnessLayerCoefficient;
    const double x = relativeSubmergence;
    // At x = 1 this is 16.25 / sqrt(42.25 + 6.25), about 2.33.
    return a1 * a2 * x / std::sqrt(a1 * a1 + a2 * a2 * std::pow(x, 5.0 / 3.0));
}

double vpeVelocity(double hydraulicRadius, double d84, double slope) {
    checkPositive(hydraulicRadius, "hydraulic radius in m");
    checkPositive(d84, "grain size D84 in m");
    // Zero is accepted here, unlike for the radius: shear velocity and result are then zero.
    if (!std::isfinite(slope) || slope < 0.0) {
        throw Failure(FailureKind::rejectedInput,
                      "the energy slope of the resistance equation must be a finite "
                      "non-negative number: " +
                          printedNumber(slope));
    }
    const double shearVelocity = std::sqrt(gravity * hydraulicRadius * slope);
    // The quotient is checked again inside, since two valid numbers can still divide to zero or
    // infinity.
    return shearVelocity * vpeVelocityRatio(hydraulicRadius / d84);
}

// With R = D84 = 1 m, k is about 3.13 * 2.33 = 7.3.
double vpeStrickler(double hydraulicRadius, double d84) {
    checkPositive(hydraulicRadius, "hydraulic radius in m");
    checkPositive(d84, "grain size D84 in m");
    // U / (R^(2/3) J^(1/2)) = (g R J)^(1/2) f / (R^(2/3) J^(1/2)) = g^(1/2) R^(-1/6) f.
    return std::sqrt(gravity) * std::pow(hydraulicRadius, -1.0 / 6.0) *
           vpeVelocityRatio(hydraulicRadius / d84);
}

} // namespace tallorn
