#include "section/cross_section.hpp"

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

// The stage-independent values of a segment, taken once for the whole rating curve: its
// length along the bed and the power 1.5 of its Strickler coefficient.
struct Segment {
    double length = 0.0;
    double k15 = 0.0;
};

Wetting wetting(const SectionPoint& p1, const SectionPoint& p2, double len, double h) {
    const double z1 = p1.elevation;
    const double z2 = p2.elevation;
    const double dx = std::fabs(p2.station - p1.station);
    Wetting w;
    if (h >= z1 && h >= z2) {
        w.wet = true;
        w.full = true;
        w.area = dx * (((h - z1) + (h - z2)) * 0.5);
        w.length = len;
    } else if (z1 > h && h >= z2) {
        // Falling segment: a triangle of water of height d at its lower end.
        const double d = h - z2;
        const double f = d / std::fabs(z2 - z1);
        w.wet = true;
        w.area = (dx * (d * 0.5)) * f;
        w.length = len * f;
    } else if (h >= z1 && z2 > h) {
        const double d = h - z1;
        const double f = d / std::fabs(z2 - z1);
        w.wet = true;
        w.area = (dx * (d * 0.5)) * f;
        w.length = len * f;
    }
    return w;
}

// The last point of `points` that coincides with points[found]. `points` ascends in station,
// so every point that can coincide lies in the run of points that follow at the same station.
std::size_t lastCoincident(const std::vector<SectionPoint>& points, std::size_t found) {
    const SectionPoint& edge = points[found];
    std::size_t match = found;
    for (std::size_t i = found + 1;
         i < points.size() && std::fabs(points[i].station - edge.station) < coincidence; ++i) {
        if (std::fabs(points[i].elevation - edge.elevation) < coincidence) {
            match = i;
        }
    }
    return match;
}

// Walks left from the lowest point to the nearest point above the water, or takes the first
// point of the section when the water stands above it or no such point is found.
std::size_t leftWaterEdge(const std::vector<SectionPoint>& points, std::size_t lowest, double h) {
    std::size_t c = lowest;
    while (c != 0) {
        if (h > points.front().elevation) {
            return 0;
        }
        const std::size_t p = c - 1;
        if (points[p].elevation > h && h >= points[c].elevation) {
            return p;
        }
        c = p;
    }
    return 0;
}

std::size_t rightWaterEdge(const std::vector<SectionPoint>& points, std::size_t lowest, double h) {
    const std::size_t last = points.size() - 1;
    std::size_t c = lowest;
    while (c != last) {
        if (h > points.back().elevation) {
            return last;
        }
        const std::size_t n = c + 1;
        if (h >= points[c].elevation && points[n].elevation > h) {
            return n;
        }
        c = n;
    }
    return last;
}

} // namespace

void CrossSection::buildRatingCurve(const double& slope) {
    if (points.size() < 2) {
        return;
    }
    const std::size_t last = points.size() - 1;

    std::vector<Segment> segments(last);
    for (std::size_t j = 0; j < last; ++j) {
        const double dx = points[j + 1].station - points[j].station;
        const double dz = points[j + 1].elevation - points[j].elevation;
        segments[j].length = std::sqrt(dx * dx + dz * dz);
        segments[j].k15 = std::pow(segmentK[j], 1.5);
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

    const double slopeRoot = std::pow(slope, 0.5);
    double h = lowestElevation;
    if (!(h <= topLevel)) {
        return;
    }
    do {
        h = h + stageStep;

        leftEdgePoint = lastCoincident(points, leftWaterEdge(points, lowest, h));
        rightEdgePoint = lastCoincident(points, rightWaterEdge(points, lowest, h));

        // Composite Strickler coefficient of the wetted perimeter (equal velocity in every
        // part), with a vertical wall at an end of the section that the water overtops.
        double perimeter = 0.0;
        double sum = 0.0;
        for (std::size_t j = leftEdgePoint; j < rightEdgePoint; ++j) {
            const Wetting w = wetting(points[j], points[j + 1], segments[j].length, h);
            if (!w.wet) {
                continue;
            }
            double l = w.length;
            if (w.full) {
                if (j == 0) {
                    l = l + (h - points[j].elevation);
                }
                if (j + 1 == last) {
                    l = l + (h - points[j + 1].elevation);
                }
            }
            perimeter = perimeter + l;
            sum = sum + l / segments[j].k15;
        }
        if (perimeter > 0) {
            kMain = 1 / std::pow(sum / perimeter, 0.6666666666666666);
        }

        // Conveyance: the channel zone as one flow zone, every other wetted segment alone.
        const double k = kMain;
        double area = 0.0;
        double channelArea = 0.0;
        double channelPerimeter = 0.0;
        double floodplainConveyance = 0.0;
        for (std::size_t j = leftEdgePoint; j < rightEdgePoint; ++j) {
            const Wetting w = wetting(points[j], points[j + 1], segments[j].length, h);
            if (!w.wet) {
                continue;
            }
            const double x1 = points[j].station;
            const double x2 = points[j + 1].station;
            if (x1 > leftLimitStation && x1 < rightLimitStation && x2 > leftLimitStation &&
                x2 < rightLimitStation) {
                channelArea = channelArea + w.area;
                channelPerimeter = channelPerimeter + w.length;
                area = area + w.area;
            } else {
                area = area + w.area;
                const double r = w.length > 1e-15 ? w.area / w.length : 0.0;
                floodplainConveyance =
                    floodplainConveyance + std::pow(r, 0.6666666666666666) * (k * w.area);
            }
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
