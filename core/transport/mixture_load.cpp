// What the formulas of grain-size mixtures share: the scale of a class's dimensionless transport
// W*_i = (s - 1) g q_bi / (F_i u*^3), as Parker (1990) and Wilcock and Crowe (2003) define it, and
// the median size of a load spread over the classes.
#include "core/physical_constants.hpp"
#include "core/transport/mixture_formulas.hpp"

#include <cmath>

namespace tallorn {

double fractionTransportScale(double tau) {
    const double shearVelocity = std::sqrt(tau / waterDensity);
    return shearVelocity * shearVelocity * shearVelocity / (relativeSubmergedDensity * gravity);
}

const char* surfaceCurveRefusal(const Bed& bed) {
    return bed.surface ? nullptr : needsSurfaceCurve;
}

std::optional<double> loadMedianSizeMm(const std::vector<GrainClass>& classes,
                                       const std::vector<double>& perClass) {
    double total = 0.0;
    for (const double q : perClass) {
        total += q;
    }
    if (!(total > 0.0)) {
        return std::nullopt;
    }
    // The cumulative load as a curve over the classes' bounds, in percent finer.
    std::vector<GrainSizePoint> points;
    points.reserve(classes.size() + 1);
    points.push_back(GrainSizePoint{classes.front().lowerMm, 0.0});
    double finer = 0.0;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        finer += perClass[i];
        points.push_back(GrainSizePoint{classes[i].upperMm, 100 * (finer / total)});
    }
    return sizeAtPercentFiner(points, 50);
}

} // namespace tallorn
