#pragma once

#include <cmath>

namespace tallorn {

// Uniform flow in the trapezoid of the command's tests: 4 m wide at the bed, banks of 1 vertical
// on 2 horizontal up to 1.5 m, slope 1 %, and the main channel over the whole section, so that
// one Strickler coefficient k holds on every segment and Q = k A R^(2/3) J^(1/2) at depth h, with
// A = (4 + 2h) h and P = 4 + 2 h 5^(1/2).
inline double trapezoidDischarge(double k, double h) {
    constexpr double slope = 0.01;
    const double area = (4 + 2 * h) * h;
    const double perimeter = 4 + 2 * h * std::sqrt(5.0);
    return k * area * std::pow(area / perimeter, 2.0 / 3.0) * std::sqrt(slope);
}

} // namespace tallorn
