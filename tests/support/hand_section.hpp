#pragma once

#include "core/geometry/profile.hpp"
#include "core/geometry/section_point.hpp"
#include "core/geometry/survey.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tallorn {

// Surveyed points at the given stations and elevations, numbered from 0.
inline std::vector<SectionPoint> handPoints(const std::vector<std::pair<double, double>>& xz) {
    std::vector<SectionPoint> points;
    std::int32_t i = 0;
    for (const auto& [station, elevation] : xz) {
        SectionPoint p;
        p.station = station;
        p.elevation = elevation;
        p.sequence = i;
        p.surveyed = true;
        points.push_back(p);
        ++i;
    }
    return points;
}

// A profile of the given points in station order with the channel zone and the main channel
// from xL to xR: all that the strip integration and the look-up read of a profile.
inline Profile stripProfile(const std::vector<std::pair<double, double>>& xz, double xL,
                            double xR) {
    Profile profile;
    profile.points = handPoints(xz);
    profile.zones = {xL, xR, xL, xR};
    return profile;
}

// A survey as the reader leaves it: points in file order, numbered from 0, and zone stations.
inline Survey handSurvey(const std::vector<std::pair<double, double>>& xz,
                         const ZoneStations& zones = {}) {
    Survey survey;
    survey.points = handPoints(xz);
    survey.zones = zones;
    for (std::size_t i = 0; i < xz.size(); ++i) {
        survey.lines.push_back(i + 2);
    }
    return survey;
}

// A prepared profile written out by hand, not densified: exactly these points, segment j with
// coefficient k[j], every segment inside the channel zone and none in the main channel, and the
// stages from `lowest` + 0.05 up to the first one above `top` (top == lowest gives one stage).
// The stage arrays are derived as prepareProfile derives them.
inline Profile handProfile(const std::vector<std::pair<double, double>>& xz,
                           const std::vector<double>& k, double lowest, double top) {
    Profile p;
    p.points = handPoints(xz);
    p.zones.leftLimit = xz.front().first - 1.0;
    p.zones.rightLimit = xz.back().first + 1.0;
    p.zones.mainLeft = p.zones.leftLimit;
    p.zones.mainRight = p.zones.leftLimit;
    p.segmentK = k;
    p.segmentInMainChannel.assign(k.size(), 0);
    p.lowestElevation = lowest;
    p.topLevel = top;
    fillStageArrays(p);
    return p;
}

} // namespace tallorn
