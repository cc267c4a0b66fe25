#pragma once

// The strips of the wetted main channel summed class by class, for the formulas of size
// fractions.

#include "core/geometry/profile.hpp"
#include "core/geometry/section_state.hpp"
#include "core/transport/formula.hpp"
#include "core/transport/strips.hpp"

#include <cstddef>
#include <vector>

namespace tallorn {

// The capacity on the surface of the strips of the main channel wetted in `state` (those of
// forEachWettedStrip with `minDepth`), kg/s, and that of each of `classes` size classes into
// `perClass` (resized): each strip's rate per unit width from `rates(flow, strip)` (which writes
// the rate of each class into `strip` and returns their sum, kg/(s m)) times its bed length, added
// strip after strip, left to right. A template, so that a formula known where it is made has its
// rates called directly at every strip; the sums, and so the totals, are the same to the bit
// through any `rates` that computes the same numbers.
template <typename ClassRates>
double sumClassesOverStrips(const Profile& profile, const SectionState& state, double minDepth,
                            std::size_t classes, const ClassRates& rates,
                            std::vector<double>& perClass) {
    perClass.assign(classes, 0.0);
    std::vector<double> strip(classes);
    double total = 0.0;
    StripFlow flow;
    forEachWettedStrip(profile, state, minDepth, [&](double depth, double length) {
        flow.depth = depth;
        const double rate = rates(flow, strip.data());
        total = total + rate * length;
        for (std::size_t i = 0; i < classes; ++i) {
            perClass[i] = perClass[i] + strip[i] * length;
        }
    });
    return total;
}

} // namespace tallorn
