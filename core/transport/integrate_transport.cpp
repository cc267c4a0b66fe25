#include "core/geometry/cross_section.hpp"

#include "core/flow_data.hpp"
#include "core/transport/bedload.hpp"
#include "core/transport/formula_table.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tallorn {

void CrossSection::integrateTransport(const FlowData& flowData, const double& Q) {
    totalQG0 = 0.0;
    totalQGD = 0.0;
    if (leftPointByQ.empty() || rightPointByQ.empty() || formula == nullptr) {
        return;
    }

    // The points around the wetted part: from the left edge point of the first stage at or
    // above Q to the right edge point of the first stage strictly above it (at the largest
    // tabulated discharge, that of the last stage).
    const auto leftEntry = leftPointByQ.lower_bound(Q);
    if (leftEntry == leftPointByQ.end()) {
        return;
    }
    auto rightEntry = rightPointByQ.upper_bound(Q);
    if (rightEntry == rightPointByQ.end()) {
        rightEntry = std::prev(rightEntry);
    }
    const std::size_t first = leftEntry->second;
    const std::size_t last = rightEntry->second;

    const double xL = mainLeftStation;
    const double xR = mainRightStation;
    const double m = flowData.minDepth;
    for (std::size_t i = first; i < last; ++i) {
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

        // A strip with one end dry or shallower than minDepth counts as a wedge of water that
        // ends at the shallow end; it never counts longer than its bed length.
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

        applyFormula(*formula, flowData, depth, Q, topWidth, flowArea);
        totalQG0 = totalQG0 + formula->QG0 * length;
        totalQGD = totalQGD + formula->QGD * length;
    }

    // The Smart and Jaeggi rates lack the flow velocity: the section's mean velocity supplies
    // it and turns both totals into kg/s.
    if (const FormulaInfo* info = findFormula(flowData.formulaKey);
        info != nullptr && info->ratesLackVelocity) {
        totalQG0 = totalQG0 * meanVelocity;
        totalQGD = totalQGD * meanVelocity;
    }
}

} // namespace tallorn
