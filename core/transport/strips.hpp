#pragma once

// The strips of the wetted main channel: what every integration of a formula over a section
// walks.

#include "core/geometry/profile.hpp"
#include "core/geometry/section_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tallorn {

// Calls `visit(depth, length)` for each strip of the main channel wetted in `state`, left to
// right: the profile's segments between the state's edge points, cut at the banks, each with its
// mean depth (m) and the bed length (m) over which it carries transport. A strip whose mean depth
// is below `minDepth` carries none and is skipped; one with an end dry or shallower than
// `minDepth` counts as a wedge of water that ends at the shallow end, never longer than its bed.
template <typename Visit>
void forEachWettedStrip(const Profile& profile, const SectionState& state, double minDepth,
                        Visit&& visit) {
    const std::vector<SectionPoint>& points = profile.points;
    const double wse = state.wse;
    const double xL = profile.zones.mainLeft;
    const double xR = profile.zones.mainRight;
    const double m = minDepth;
    for (std::size_t i = state.firstPoint; i < state.lastPoint; ++i) {
        const double x1 = points[i].station;
        const double z1 = points[i].elevation;
        const double x2 = points[i + 1].station;
        const double z2 = points[i + 1].elevation;

        // The part of the strip inside the main channel, cut at a boundary it crosses.
        double a = x1;
        double za = z1;
        double b = x2;
        double zb = z2;
        if (x1 >= xL && x2 <= xR) {
            // inside: used whole
        } else if (x1 <= xL && xL < x2) {
            a = xL;
            za = z1 + (xL - x1) / (x2 - x1) * (z2 - z1);
        } else if (x1 < xR && xR <= x2) {
            b = xR;
            zb = z1 + (xR - x1) / (x2 - x1) * (z2 - z1);
        } else {
            continue;
        }

        const double hA = wse - za;
        const double hB = wse - zb;
        const double hM = wse - (za + zb) * 0.5;
        if (m > hM) {
            continue;
        }
        const double L = std::sqrt((b - a) * (b - a) + (zb - za) * (zb - za));

        double depth = 0.0;
        double length = L;
        if (hA > m && hB > m) {
            depth = (hA + hB) * 0.5;
        } else if (hA <= m && m < hB) {
            depth = hB * 0.5;
            length = std::min(L, hB / std::fabs(zb - za) * L);
        } else if (hB <= m && m < hA) {
            depth = hA * 0.5;
            length = std::min(L, hA / std::fabs(zb - za) * L);
        }
        visit(depth, length);
    }
}

} // namespace tallorn
