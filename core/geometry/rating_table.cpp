#include "core/geometry/rating_table.hpp"

#include "core/hydraulics/resistance_law.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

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

// Called once per segment and stage; kept inline so that its result stays in registers.
[[gnu::always_inline]] inline Wetting wetting(const Profile& profile, std::size_t j, double h) {
    const double z1 = profile.z[j];
    const double z2 = profile.z[j + 1];
    const double dx = profile.dx[j];
    Wetting w;
    if (h >= z1 && h >= z2) {
        w.wet = true;
        w.full = true;
        w.area = dx * (((h - z1) + (h - z2)) * 0.5);
        w.length = profile.length[j];
    } else if (z1 > h && h >= z2) {
        // Falling segment: a triangle of water of height d at its lower end.
        const double d = h - z2;
        const double f = d / profile.dz[j];
        w.wet = true;
        w.area = (dx * (d * 0.5)) * f;
        w.length = profile.length[j] * f;
    } else if (h >= z1 && z2 > h) {
        const double d = h - z1;
        const double f = d / profile.dz[j];
        w.wet = true;
        w.area = (dx * (d * 0.5)) * f;
        w.length = profile.length[j] * f;
    }
    return w;
}

// A main-channel coefficient that varies with the stage: the hydraulic radius of the wetted main
// channel at water level h gives the coefficient of every main-channel segment for this stage,
// in `k15` (the power 1.5 of the coefficient of each segment). A dry main channel keeps the
// coefficient of the stage below.
void setStageMainChannel(const Profile& profile, std::vector<double>& k15, double h,
                         const ResistanceLaw& law) {
    const MainChannelWetting wetted = wettedMainChannel(profile, h);
    if (!(wetted.perimeter > 0.0 && wetted.area > 0.0)) {
        return;
    }
    const double k = std::pow(law.strickler(wetted.area / wetted.perimeter), 1.5);
    for (const std::size_t j : profile.mainSegments) {
        k15[j] = k;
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

// The water edges of the stages, found by walking out from the lowest point: on the left to
// the nearest point above the water, or the first point of the section when the water stands
// above it or no such point is found; on the right the same. Every point a walk passes lies at
// or below the water of its stage, so at a higher stage the walk passes them again: each walk
// resumes where the one of the stage below stopped, and the edges of all stages cost one pass
// over the profile.
class EdgeWalk {
public:
    EdgeWalk(const double* z, std::size_t count, std::size_t lowest)
        : z_(z), last_(count - 1), left_(lowest), right_(lowest) {}
    // A walk that starts where another stood after a lower stage.
    EdgeWalk(const double* z, std::size_t count, std::pair<std::size_t, std::size_t> from)
        : z_(z), last_(count - 1), left_(from.first), right_(from.second) {}
    std::pair<std::size_t, std::size_t> position() const { return {left_, right_}; }

    std::size_t left(double h) {
        std::size_t c = left_;
        while (c != 0) {
            if (h > z_[0]) {
                c = 0;
                break;
            }
            const std::size_t p = c - 1;
            if (z_[p] > h && h >= z_[c]) {
                left_ = c;
                return p;
            }
            c = p;
        }
        left_ = c;
        return 0;
    }

    std::size_t right(double h) {
        std::size_t c = right_;
        while (c != last_) {
            if (h > z_[last_]) {
                c = last_;
                break;
            }
            const std::size_t n = c + 1;
            if (h >= z_[c] && z_[n] > h) {
                right_ = c;
                return n;
            }
            c = n;
        }
        right_ = c;
        return last_;
    }

private:
    const double* z_;
    std::size_t last_;
    std::size_t left_;  // where the left walk of the next stage starts
    std::size_t right_; // where the right walk of the next stage starts
};

} // namespace

MainChannelWetting wettedMainChannel(const Profile& profile, double h) {
    MainChannelWetting wetted;
    for (const std::size_t j : profile.mainSegments) {
        const Wetting w = wetting(profile, j, h);
        wetted.area = wetted.area + w.area;
        wetted.perimeter = wetted.perimeter + w.length;
    }
    return wetted;
}

namespace {

// What one stage carries: the discharge, area and velocity, and the composite coefficient of its
// wetted perimeter.
struct StageFlow {
    double discharge = 0.0;
    double area = 0.0;
    double velocity = 0.0;
    double compositeK = 0.0;
};

// The rating arithmetic of one stage at water level h over the wetted span between the edge
// points, the main channel at the coefficients `k15` (k^1.5 of each segment). One walk over the
// span gathers the composite Strickler coefficient of the wetted perimeter (equal velocity in
// every part, with a vertical wall at an end of the section that the water overtops) and the
// areas and perimeter of the channel zone. A floodplain segment carries its own conveyance,
// which needs the coefficient of the whole span: its area and hydraulic radius wait for it in
// `floodplain`, room for one per segment (the power of the radius is taken in that second pass,
// so that the first holds its sums in registers). A stage that wets nothing keeps
// `compositeK`, the coefficient of the stage below.
[[gnu::always_inline]] inline StageFlow flowAtStage(const Profile& profile, const double* k15,
                                                    double h, std::size_t leftEdgePoint,
                                                    std::size_t rightEdgePoint, double slopeRoot,
                                                    double compositeK,
                                                    FloodplainSegment* floodplain) {
    const std::size_t last = profile.points.size() - 1;
    const double* const z = profile.z.data();
    const char* const inChannelZone = profile.inChannelZone.data();
    double perimeter = 0.0;
    double sum = 0.0;
    double area = 0.0;
    double channelArea = 0.0;
    double channelPerimeter = 0.0;
    std::size_t floodplainCount = 0;
    for (std::size_t j = leftEdgePoint; j < rightEdgePoint; ++j) {
        const Wetting w = wetting(profile, j, h);
        if (!w.wet) {
            continue;
        }
        const double a = w.area;
        const double l = w.length;
        double wetted = l;
        if (w.full) {
            if (j == 0) {
                wetted = wetted + (h - z[j]);
            }
            if (j + 1 == last) {
                wetted = wetted + (h - z[j + 1]);
            }
        }
        perimeter = perimeter + wetted;
        sum = sum + wetted / k15[j];
        area = area + a;
        if (inChannelZone[j] != 0) {
            channelArea = channelArea + a;
            channelPerimeter = channelPerimeter + l;
        } else {
            floodplain[floodplainCount] = {a, l > 1e-15 ? a / l : 0.0};
            ++floodplainCount;
        }
    }
    if (perimeter > 0) {
        compositeK = 1 / std::pow(sum / perimeter, 0.6666666666666666);
    }

    // Conveyance: the channel zone as one flow zone, every other wetted segment alone, all with
    // the composite coefficient.
    const double k = compositeK;
    double floodplainConveyance = 0.0;
    for (std::size_t i = 0; i < floodplainCount; ++i) {
        const FloodplainSegment& f = floodplain[i];
        floodplainConveyance =
            floodplainConveyance + std::pow(f.radius, 0.6666666666666666) * (k * f.area);
    }
    const double R = channelPerimeter != 0 ? channelArea / channelPerimeter : 0.0;
    const double conveyance =
        std::pow(R, 0.6666666666666666) * (k * channelArea) + floodplainConveyance;
    StageFlow flow;
    flow.discharge = slopeRoot * conveyance;
    flow.area = area;
    flow.velocity = area > 1e-20 ? flow.discharge / area : 0.0;
    flow.compositeK = compositeK;
    return flow;
}

// The edge points of the water at level h: of the points that coincide with an edge, the last.
// A left edge stays at or before the lowest point and before the last point: a copy of it that
// the removal of coincident points left apart (a vertical wall between them) would put it past
// the water it bounds.
std::pair<std::size_t, std::size_t> edgePoints(const Profile& profile, EdgeWalk& edges, double h) {
    const std::vector<SectionPoint>& points = profile.points;
    const std::size_t last = points.size() - 1;
    const std::size_t lowest = profile.lowestPoint;
    return {lastCoincident(points, edges.left(h), std::min(lowest, last - 1)),
            lastCoincident(points, edges.right(h), last)};
}

} // namespace

RatingTable buildRatingTable(const Profile& profile, double slope,
                             const ResistanceLaw& mainChannel) {
    RatingTable table;
    const std::vector<SectionPoint>& points = profile.points;
    if (points.size() < 2) {
        return table;
    }
    const std::size_t last = points.size() - 1;
    const bool followsStage = mainChannel.followsStage();
    // The coefficients of a law that follows the stage change from stage to stage.
    std::vector<double> stageK15;
    if (followsStage) {
        stageK15 = profile.k15;
    }
    // The floodplain segments of the stage being computed; at most one per segment.
    std::vector<FloodplainSegment> floodplain(last);

    // A stage that wets nothing keeps the coefficient of the stage below (the first: kMain).
    double compositeK = profile.kMain;
    const double slopeRoot = std::pow(slope, 0.5);
    double h = profile.lowestElevation;
    if (!(h <= profile.topLevel)) {
        table.compositeK = compositeK;
        return table;
    }
    table.stages.reserve(static_cast<std::size_t>((profile.topLevel - h) / stageStep) + 2);
    const double* const k15 = followsStage ? stageK15.data() : profile.k15.data();
    EdgeWalk edges(profile.z.data(), points.size(), profile.lowestPoint);
    do {
        h = h + stageStep;
        if (followsStage) {
            setStageMainChannel(profile, stageK15, h, mainChannel);
            table.mainChannelK15.push_back(
                profile.mainSegments.empty() ? 0.0 : stageK15[profile.mainSegments.front()]);
        }
        const auto [leftEdgePoint, rightEdgePoint] = edgePoints(profile, edges, h);
        table.walks.push_back(edges.position());
        const StageFlow flow = flowAtStage(profile, k15, h, leftEdgePoint, rightEdgePoint,
                                           slopeRoot, compositeK, floodplain.data());
        compositeK = flow.compositeK;
        table.stages.push_back(
            {h, flow.discharge, flow.area, flow.velocity, leftEdgePoint, rightEdgePoint});
    } while (profile.topLevel >= h);
    table.compositeK = compositeK;
    return table;
}

namespace {

// How many stages of `table` stand at or below water level h: the last of them is the stage
// below h.
std::size_t stagesAtOrBelow(const RatingTable& table, double h) {
    const std::vector<Stage>& stages = table.stages;
    const auto above = std::upper_bound(stages.begin(), stages.end(), h,
                                        [](double level, const Stage& s) { return level < s.wse; });
    return static_cast<std::size_t>(above - stages.begin());
}

} // namespace

std::pair<std::size_t, std::size_t> walksBelow(const Profile& profile, const RatingTable& table,
                                               double h) {
    const std::size_t below = stagesAtOrBelow(table, h);
    if (below == 0 || table.walks.size() != table.stages.size()) {
        return {profile.lowestPoint, profile.lowestPoint};
    }
    return table.walks[below - 1];
}

StageRating::StageRating(const Profile& profile, const RatingTable& table, double slope,
                         const ResistanceLaw& mainChannel)
    : profile_(&profile), table_(&table), law_(&mainChannel), slopeRoot_(std::pow(slope, 0.5)),
      k15_(profile.k15), floodplain_(profile.points.empty() ? 0 : profile.points.size() - 1) {}

double StageRating::discharge(double h) const {
    const Profile& profile = *profile_;
    if (profile.points.size() < 2) {
        return 0.0;
    }
    if (law_->followsStage()) {
        // The coefficient of the wetted main channel at h; a dry main channel takes that of
        // the table's stage at or below h.
        const MainChannelWetting wetted = wettedMainChannel(profile, h);
        double k15 = 0.0;
        if (wetted.perimeter > 0.0 && wetted.area > 0.0) {
            k15 = std::pow(law_->strickler(wetted.area / wetted.perimeter), 1.5);
        } else {
            const std::size_t below = stagesAtOrBelow(*table_, h);
            k15 = below == 0 ? std::pow(profile.kMain, 1.5) : table_->mainChannelK15[below - 1];
        }
        for (const std::size_t j : profile.mainSegments) {
            k15_[j] = k15;
        }
    }
    // The walks start where they stood after the table's last stage at or below h.
    EdgeWalk edges(profile.z.data(), profile.points.size(), walksBelow(profile, *table_, h));
    const auto [leftEdgePoint, rightEdgePoint] = edgePoints(profile, edges, h);
    return flowAtStage(profile, k15_.data(), h, leftEdgePoint, rightEdgePoint, slopeRoot_,
                       profile.kMain, floodplain_.data())
        .discharge;
}

StageGeometry stateAtStage(const Profile& profile, double h) {
    return stateAtStage(profile, h, {profile.lowestPoint, profile.lowestPoint});
}

StageGeometry stateAtStage(const Profile& profile, double h,
                           std::pair<std::size_t, std::size_t> walksFrom) {
    StageGeometry g;
    g.wse = h;
    const std::vector<SectionPoint>& points = profile.points;
    if (points.size() < 2) {
        return g;
    }
    EdgeWalk edges(profile.z.data(), points.size(), walksFrom);
    std::tie(g.leftPoint, g.rightPoint) = edgePoints(profile, edges, h);
    for (std::size_t j = g.leftPoint; j < g.rightPoint; ++j) {
        g.area = g.area + wetting(profile, j, h).area;
    }
    // Where the water surface crosses the segment next to an edge point that stands above it;
    // an end point under water is the edge itself.
    const auto crossing = [h](const SectionPoint& above, const SectionPoint& below) {
        if (!(above.elevation > h) || above.elevation == below.elevation) {
            return above.station;
        }
        return ((h - below.elevation) / (above.elevation - below.elevation)) *
                   (above.station - below.station) +
               below.station;
    };
    g.leftEdge = crossing(points[g.leftPoint], points[g.leftPoint + 1]);
    g.rightEdge = crossing(points[g.rightPoint], points[g.rightPoint - 1]);
    g.mainChannel = wettedMainChannel(profile, h);
    return g;
}

} // namespace tallorn
