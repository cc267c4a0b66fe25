#include "core/geometry/cross_section.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <cmath>
#include <iterator>
#include <string>

namespace tallorn {

namespace {

// A table entry counts as the requested discharge when its key lies within this, m3/s.
constexpr double dischargeTolerance = 0.01;

// The discharge lies outside the rating curve: the caller decides what follows.
[[noreturn]] void outOfRatingCurve(const std::map<double, double>& table, double Q) {
    std::string message =
        "the discharge " + printedNumber(Q) + " m3/s lies outside the rating curve";
    if (!table.empty()) {
        message += ", which holds discharges from " + printedNumber(table.begin()->first) + " to " +
                   printedNumber(table.rbegin()->first) + " m3/s";
    }
    throw Failure(FailureKind::outOfRatingCurve, message);
}

// The value at discharge Q: the first entry at or above Q when it lies within the tolerance,
// else the straight line between it and the entry before.
double tolerantLookup(const std::map<double, double>& table, const double& Q) {
    const auto hi = table.lower_bound(Q);
    if (hi == table.end()) {
        outOfRatingCurve(table, Q);
    }
    if (std::fabs(hi->first - Q) <= dischargeTolerance) {
        return hi->second;
    }
    if (hi == table.begin()) {
        outOfRatingCurve(table, Q);
    }
    const auto lo = std::prev(hi);
    return ((Q - lo->first) / (hi->first - lo->first)) * (hi->second - lo->second) + lo->second;
}

} // namespace

void CrossSection::locateDischarge(const double& Q) {
    wse = tolerantLookup(wseByQ, Q);
    flowArea = tolerantLookup(areaByQ, Q);

    // Left edge: the recorded point, or where the line through it and the point after it
    // reaches the water surface, not left of the section.
    {
        const auto entry = leftPointByQ.lower_bound(Q);
        const std::size_t i = entry->second;
        const SectionPoint& P = points[i];
        if (std::fabs(entry->first - Q) <= dischargeTolerance || i + 1 >= points.size() ||
            P.elevation == points[i + 1].elevation) {
            leftEdge = P.station;
        } else {
            const SectionPoint& N = points[i + 1];
            leftEdge =
                ((wse - N.elevation) / (P.elevation - N.elevation)) * (P.station - N.station) +
                N.station;
            if (leftEdge < points.front().station) {
                leftEdge = points.front().station;
            }
        }
    }

    // Right edge: the first entry strictly above Q. At the largest tabulated discharge there
    // is none, and the last entry counts as a match.
    {
        auto entry = rightPointByQ.upper_bound(Q);
        const bool pastEnd = entry == rightPointByQ.end();
        if (pastEnd) {
            entry = std::prev(entry);
        }
        const std::size_t i = entry->second;
        const SectionPoint& P = points[i];
        if (pastEnd || std::fabs(entry->first - Q) <= dischargeTolerance || i == 0 ||
            points[i - 1].elevation == P.elevation) {
            rightEdge = P.station;
        } else {
            const SectionPoint& B = points[i - 1];
            rightEdge =
                ((wse - B.elevation) / (P.elevation - B.elevation)) * (P.station - B.station) +
                B.station;
            if (rightEdge > points.back().station) {
                rightEdge = points.back().station;
            }
        }
    }

    recordTopWidth(*this);
    meanVelocity = tolerantLookup(velocityByQ, Q);
}

} // namespace tallorn
