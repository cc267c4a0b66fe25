#include "core/transport/excess_shear.hpp"

#include "core/physical_constants.hpp"

#include <cmath>

namespace tallorn {

namespace {

// q* = a (theta - theta_cr)^(3/2) written in heads: with theta (s - 1) dm = share J h, the rate
// rho_s (g (s - 1) dm^3)^(1/2) q* is rho_s a g^(1/2) / (s - 1) times the excess head to the 3/2.
struct ExcessShieldsHeads {
    double slope;
    double shearShare;
    double prefactor; // rho_s a g^(1/2) / (s - 1): turns the excess head^1.5 into kg/(s m)
    double head(double depth) const { return slope * depth * shearShare; }
    double scale(double /*depth*/) const { return prefactor; }
    double rate(double scale, double excess) const { return scale * std::pow(excess, 1.5); }
};

} // namespace

StripRate excessShieldsRate(const ExcessShieldsLaw& law, const Bed& bed, double slope,
                            double critical) {
    const double prefactor =
        std::pow(gravity, 0.5) * (law.coefficient * sedimentDensity) / relativeSubmergedDensity;
    return excessHeadRate(ExcessShieldsHeads{slope, law.shearShare, prefactor},
                          criticalHeads(bed, critical, relativeSubmergedDensity));
}

} // namespace tallorn
