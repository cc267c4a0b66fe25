#include "core/geometry/release_lookup.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>

namespace tallorn {

namespace {

// A table entry counts as the requested discharge when its discharge lies within this, m3/s.
constexpr double dischargeTolerance = 0.01;

using StageIterator = std::vector<Stage>::const_iterator;

// The discharge lies outside the rating curve: the caller decides what follows.
[[noreturn]] void outOfRatingCurve(const std::vector<Stage>& table, double Q) {
    std::string message =
        "the discharge " + printedNumber(Q) + " m3/s lies outside the rating curve";
    if (!table.empty()) {
        message += ", which holds discharges from " + printedNumber(table.front().discharge) +
                   " to " + printedNumber(table.back().discharge) + " m3/s";
    }
    throw Failure(FailureKind::outOfRatingCurve, message);
}

// The value `of` a stage at discharge Q: that of the first entry at or above Q (`hi`) when it
// lies within the tolerance, else the straight line between it and the entry before.
template <typename Of>
double tolerantValue(const std::vector<Stage>& table, StageIterator hi, double Q, Of of) {
    if (std::fabs(hi->discharge - Q) <= dischargeTolerance) {
        return of(*hi);
    }
    if (hi == table.begin()) {
        outOfRatingCurve(table, Q);
    }
    const auto lo = std::prev(hi);
    return ((Q - lo->discharge) / (hi->discharge - lo->discharge)) * (of(*hi) - of(*lo)) + of(*lo);
}

} // namespace

ReleaseLookup::ReleaseLookup(const RatingTable& table) {
    // Ordered by discharge as a map orders its keys, each discharge with the first (lowest)
    // stage that gave it.
    std::map<double, std::size_t> first;
    for (std::size_t i = 0; i < table.stages.size(); ++i) {
        first.emplace(table.stages[i].discharge, i);
    }
    byDischarge_.reserve(first.size());
    for (const auto& [discharge, index] : first) {
        byDischarge_.push_back(table.stages[index]);
    }
}

double ReleaseLookup::smallestDischarge() const {
    return byDischarge_.empty() ? 0.0 : byDischarge_.front().discharge;
}

double ReleaseLookup::largestDischarge() const {
    return byDischarge_.empty() ? 0.0 : byDischarge_.back().discharge;
}

SectionState ReleaseLookup::at(const Profile& profile, double Q,
                               const ReleasePolicy& policy) const {
    const std::vector<Stage>& table = byDischarge_;
    const auto below = [](const Stage& s, double q) { return s.discharge < q; };
    const auto above = [](double q, const Stage& s) { return q < s.discharge; };
    const auto hi = std::lower_bound(table.begin(), table.end(), Q, below);
    if (hi == table.end()) {
        outOfRatingCurve(table, Q);
    }
    const std::vector<SectionPoint>& points = profile.points;
    SectionState state;
    state.discharge = Q;
    state.wse = tolerantValue(table, hi, Q, [](const Stage& s) { return s.wse; });
    state.area = tolerantValue(table, hi, Q, [](const Stage& s) { return s.area; });
    const double wse = state.wse;

    // Left edge: the recorded point, or where the line through it and the point after it
    // reaches the water surface, not left of the section.
    {
        const std::size_t i = hi->leftPoint;
        const SectionPoint& P = points[i];
        if (std::fabs(hi->discharge - Q) <= dischargeTolerance || i + 1 >= points.size() ||
            P.elevation == points[i + 1].elevation) {
            state.leftEdge = P.station;
        } else {
            const SectionPoint& N = points[i + 1];
            state.leftEdge =
                ((wse - N.elevation) / (P.elevation - N.elevation)) * (P.station - N.station) +
                N.station;
            if (state.leftEdge < points.front().station) {
                state.leftEdge = points.front().station;
            }
        }
    }

    // Right edge: the first entry strictly above Q. At the largest tabulated discharge there
    // is none, and the last entry counts as a match.
    auto right = std::upper_bound(table.begin(), table.end(), Q, above);
    {
        const bool pastEnd = right == table.end();
        if (pastEnd) {
            right = std::prev(right);
        }
        const std::size_t i = right->rightPoint;
        const SectionPoint& P = points[i];
        if (pastEnd || std::fabs(right->discharge - Q) <= dischargeTolerance || i == 0 ||
            points[i - 1].elevation == P.elevation) {
            state.rightEdge = P.station;
        } else {
            const SectionPoint& B = points[i - 1];
            state.rightEdge =
                ((wse - B.elevation) / (P.elevation - B.elevation)) * (P.station - B.station) +
                B.station;
            if (state.rightEdge > points.back().station) {
                state.rightEdge = points.back().station;
            }
        }
    }

    if (policy.recordsTopWidth) {
        state.topWidth = std::fabs(state.rightEdge - state.leftEdge);
    }
    state.velocity = tolerantValue(table, hi, Q, [](const Stage& s) { return s.velocity; });
    // The strips run from the left edge point of the first stage at or above Q to the right
    // edge point of the first stage strictly above it (at the largest discharge, the last).
    state.firstPoint = hi->leftPoint;
    state.lastPoint = right->rightPoint;
    return state;
}

} // namespace tallorn
