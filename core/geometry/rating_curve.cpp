#include "core/geometry/cross_section.hpp"

#include <algorithm>
#include <cmath>

namespace tallorn {

namespace {

constexpr double coincidence = 1e-10; // m, as for the removal of coincident points
constexpr double stageStep = 0.05;    // m between two stages of the rating curve

// Wetted area and wetted length of one segment at water level h. `full` tells the segment is
// under water at both ends; `wet` that any part of it is.
struct Wetting {
    bool wet = false;
    bool full = false;
    double area = 0.0;
    double length = 0.0;
};

// The profile in flat arrays for the stage loop: station and elevation of each point, and the
// stage-independent values of each segment, its length along the bed and the power 1.5 of its
// Strickler coefficient.
struct Profile {
    std::vector<double> x;
    std::vector<double> z;
    std::vector<double> length;
    std::vector<double> k15;
    std::vector<char> inChannelZone;
};

// A wetted floodplain segment of the stage being computed: its wetted area and the power 2/3
// of its hydraulic radius.
struct FloodplainSegment {
    double area;
    double radiusPower;
};

// Called once per segment and stage; kept inline so that its result stays in registers.
[[gnu::always_inline]] inline Wetting wetting(const Profile& profile, std::size_t j, double h) {
    const double z1 = profile.z[j];
    const double z2 = profile.z[j + 1];
    const double dx = std::fabs(profile.x[j + 1] - profile.x[j]);
    Wetting w;
    if (h >= z1 && h >= z2) {
        w.wet = true;
        w.full = true;
        w.area = dx * (((h - z1) + (h - z2)) * 0.5);
        w.length = profile.length[j];
    } else if (z1 > h && h >= z2) {
        // Falling segment: a triangle of water of height d at its lower end.
        const double d = h - z2;
        const double f = d / std::fabs(z2 - z1);
        w.wet = true;
        w.area = (dx * (d * 0.5)) * f;
        w.length = profile.length[j] * f;
    } else if (h >= z1 && z2 > h) {
        const double d = h - z1;
        const double f = d / std::fabs(z2 - z1);
        w.wet = true;
        w.area = (dx * (d * 0.5)) * f;
        w.length = profile.length[j] * f;
    }
    return w;
}

// A main-channel coefficient that varies with the stage: the hydraulic radius of the wetted main
// channel at water level h gives the coefficient of every main-channel segment for this stage.
// A dry main channel keeps the coefficient of the stage below.
void setStageMainChannel(Profile& profile, const std::vector<std::size_t>& mainSegments, double h,
                         const std::function<double(double)>& mainChannelK) {
    double area = 0.0;
    double perimeter = 0.0;
    for (const std::size_t j : mainSegments) {
        const Wetting w = wetting(profile, j, h);
        area = area + w.area;
        perimeter = perimeter + w.length;
    }
    if (!(perimeter > 0.0 && area > 0.0)) {
        return;
    }
    const double k15 = std::pow(mainChannelK(area / perimeter), 1.5);
    for (const std::size_t j : mainSegments) {
        profile.k15[j] = k15;
    }
}

// The last point of `points` up to position `limit` that coincides with points[found].
// `points` ascends in station, so every point that can coincide lies in the run of points that
// follow within the coincidence in station.
std::size_t lastCoincident(const std::vector<SectionPoint>& points, std::size_t found,
                           std::size_t limit) {
    const SectionPoint& edge = points[found];
    std::size_t match = found;
    for (std::size_t i = found + 1;
         i <= limit && std::fabs(points[i].station - edge.station) < coincidence; ++i) {
        if (std::fabs(points[i].elevation - edge.elevation) < coincidence) {
            match = i;
        }
    }
    return match;
}

// Walks left from the lowest point to the nearest point above the water, or takes the first
// point of the section when the water stands above it or no such point is found.
std::size_t leftWaterEdge(const std::vector<double>& z, std::size_t lowest, double h) {
    std::size_t c = lowest;
    while (c != 0) {
        if (h > z.front()) {
            return 0;
        }
        const std::size_t p = c - 1;
        if (z[p] > h && h >= z[c]) {
            return p;
        }
        c = p;
    }
    return 0;
}

std::size_t rightWaterEdge(const std::vector<double>& z, std::size_t lowest, double h) {
    const std::size_t last = z.size() - 1;
    std::size_t c = lowest;
    while (c != last) {
        if (h > z.back()) {
            return last;
        }
        const std::size_t n = c + 1;
        if (h >= z[c] && z[n] > h) {
            return n;
        }
        c = n;
    }
    return last;
}

} // namespace

void CrossSection::clearRatingCurve() {
    wseByQ.clear();
    velocityByQ.clear();
    areaByQ.clear();
    leftPointByQ.clear();
    rightPointByQ.clear();
}

void CrossSection::buildRatingCurve(const double& slope) {
    if (points.size() < 2) {
        return;
    }
    const std::size_t last = points.size() - 1;

    Profile profile;
    profile.x.reserve(points.size());
    profile.z.reserve(points.size());
    for (const SectionPoint& p : points) {
        profile.x.push_back(p.station);
        profile.z.push_back(p.elevation);
    }
    profile.length.resize(last);
    profile.k15.resize(last);
    profile.inChannelZone.resize(last);
    for (std::size_t j = 0; j < last; ++j) {
        const double x1 = profile.x[j];
        const double x2 = profile.x[j + 1];
        const double dx = x2 - x1;
        const double dz = profile.z[j + 1] - profile.z[j];
        profile.length[j] = std::sqrt(dx * dx + dz * dz);
        profile.k15[j] = std::pow(segmentK[j], 1.5);
        // A segment belongs to the channel zone when both its ends lie strictly inside it.
        profile.inChannelZone[j] =
            static_cast<char>(x1 > leftLimitStation && x1 < rightLimitStation &&
                              x2 > leftLimitStation && x2 < rightLimitStation);
    }
    std::vector<FloodplainSegment> floodplain;
    floodplain.reserve(last);
    std::vector<std::size_t> mainSegments;
    if (mainChannelK) {
        for (std::size_t j = 0; j < last; ++j) {
            if (segmentInMainChannel[j] != 0) {
                mainSegments.push_back(j);
            }
        }
    }

    // The lowest point; of equally low points the last in station order.
    std::size_t lowest = 0;
    double minimum = 10000.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].elevation <= minimum) {
            minimum = points[i].elevation;
            lowest = i;
        }
    }

    // A stage that wets nothing keeps the coefficient of the stage below (the first: kMain).
    compositeK = kMain;
    const double slopeRoot = std::pow(slope, 0.5);
    double h = lowestElevation;
    if (!(h <= topLevel)) {
        return;
    }
    do {
        h = h + stageStep;
        if (mainChannelK) {
            setStageMainChannel(profile, mainSegments, h, mainChannelK);
        }

        // The edges are taken by value: of the points that coincide with an edge, the last.
        // A left edge stays at or before the lowest point and before the last point: a copy of
        // it that the removal of coincident points left apart (a vertical wall between them)
        // would put it past the water it bounds.
        leftEdgePoint =
            lastCoincident(points, leftWaterEdge(profile.z, lowest, h), std::min(lowest, last - 1));
        rightEdgePoint = lastCoincident(points, rightWaterEdge(profile.z, lowest, h), last);

        // One walk over the wetted span gathers the composite Strickler coefficient of the
        // wetted perimeter (equal velocity in every part, with a vertical wall at an end of the
        // section that the water overtops) and the areas and perimeter of the channel zone.
        // A floodplain segment carries its own conveyance, which needs the coefficient of the
        // whole span: its area and the power 2/3 of its hydraulic radius wait for it.
        double perimeter = 0.0;
        double sum = 0.0;
        double area = 0.0;
        double channelArea = 0.0;
        double channelPerimeter = 0.0;
        floodplain.clear();
        for (std::size_t j = leftEdgePoint; j < rightEdgePoint; ++j) {
            const Wetting w = wetting(profile, j, h);
            if (!w.wet) {
                continue;
            }
            double l = w.length;
            if (w.full) {
                if (j == 0) {
                    l = l + (h - profile.z[j]);
                }
                if (j + 1 == last) {
                    l = l + (h - profile.z[j + 1]);
                }
            }
            perimeter = perimeter + l;
            sum = sum + l / profile.k15[j];

            area = area + w.area;
            if (profile.inChannelZone[j] != 0) {
                channelArea = channelArea + w.area;
                channelPerimeter = channelPerimeter + w.length;
            } else {
                const double r = w.length > 1e-15 ? w.area / w.length : 0.0;
                floodplain.push_back({w.area, std::pow(r, 0.6666666666666666)});
            }
        }
        if (perimeter > 0) {
            compositeK = 1 / std::pow(sum / perimeter, 0.6666666666666666);
        }

        // Conveyance: the channel zone as one flow zone, every other wetted segment alone,
        // all with the composite coefficient.
        const double k = compositeK;
        double floodplainConveyance = 0.0;
        for (const FloodplainSegment& f : floodplain) {
            floodplainConveyance = floodplainConveyance + f.radiusPower * (k * f.area);
        }
        const double R = channelPerimeter != 0 ? channelArea / channelPerimeter : 0.0;
        const double conveyance =
            std::pow(R, 0.6666666666666666) * (k * channelArea) + floodplainConveyance;
        const double Q = slopeRoot * conveyance;
        const double V = area > 1e-20 ? Q / area : 0.0;

        // An exactly repeated discharge keeps the lowest stage that gave it.
        wseByQ.emplace(Q, h);
        velocityByQ.emplace(Q, V);
        areaByQ.emplace(Q, area);
        leftPointByQ.emplace(Q, leftEdgePoint);
        rightPointByQ.emplace(Q, rightEdgePoint);
    } while (topLevel >= h);
}

} // namespace tallorn
