#pragma once

#include "core/geometry/profile.hpp"

#include <cstddef>
#include <utility>
#include <vector>

namespace tallorn {

class ResistanceLaw;

// A wetted floodplain segment of a stage: its wetted area and its hydraulic radius.
struct FloodplainSegment {
    double area;   // m2
    double radius; // m
};

// One stage of the rating curve: the water surface and what the section carries there.
struct Stage {
    double wse = 0.0;           // water-surface elevation, m
    double discharge = 0.0;     // m3/s
    double area = 0.0;          // flow area, m2
    double velocity = 0.0;      // mean velocity, m/s
    std::size_t leftPoint = 0;  // position in the profile's points bounding the water on the left
    std::size_t rightPoint = 0; // on the right
};

// The stage-discharge table of a profile, in stage order: every 0.05 m from the lowest point up
// to the profile's top level. The discharge need not rise with the stage: water spilling onto a
// rougher floodplain can carry less than the stage below.
struct RatingTable {
    std::vector<Stage> stages;
    // Composite Strickler coefficient of the wetted perimeter at the last stage, m^(1/3)/s.
    double compositeK = 0.0;
    // Under a law that follows the stage: k^1.5 of the main channel at each stage.
    std::vector<double> mainChannelK15;
    // Where the walks to the water edges stood after each stage (left, right): a walk at any
    // higher level may start there.
    std::vector<std::pair<std::size_t, std::size_t>> walks;
};

// The rating table of `profile` at bed slope `slope` (a fraction). The main channel keeps the
// profile's coefficient, or takes at each stage the one that `mainChannel` gives for the wetted
// main channel of that stage when the law follows the stage.
RatingTable buildRatingTable(const Profile& profile, double slope,
                             const ResistanceLaw& mainChannel);

// The discharge of the section at any water level h, by the rating table's arithmetic: the
// stages of the table are the values of this function at their levels. Under a law that follows
// the stage, a dry main channel takes the coefficient of the table's stage below h. Keeps its
// working storage, so one object serves one thread.
class StageRating {
public:
    StageRating(const Profile& profile, const RatingTable& table, double slope,
                const ResistanceLaw& mainChannel);
    double discharge(double h) const; // m3/s

private:
    const Profile* profile_;
    const RatingTable* table_;
    const ResistanceLaw* law_;
    double slopeRoot_;
    mutable std::vector<double> k15_;
    mutable std::vector<FloodplainSegment> floodplain_;
};

// The wetted part of the main channel at water level h: the segments that lie in the main
// channel (the rating curve's), their wetted area and bed length, without the vertical walls
// that extend a section at its ends.
struct MainChannelWetting {
    double area = 0.0;      // m2
    double perimeter = 0.0; // wetted bed length, m
    // Hydraulic radius A / P, m; 0 when the main channel is dry.
    double hydraulicRadius() const { return perimeter > 0.0 ? area / perimeter : 0.0; }
};
MainChannelWetting wettedMainChannel(const Profile& profile, double h);

// The section at water level h, at any stage: what lies under the water, with the edges found as
// the rating table finds them.
struct StageGeometry {
    double wse = 0.0;           // the water level h, m
    double area = 0.0;          // wetted area between the edge points, m2
    std::size_t leftPoint = 0;  // the point bounding the water on the left
    std::size_t rightPoint = 0; // on the right
    double leftEdge = 0.0;      // station where the water surface meets the bed on the left, m
    double rightEdge = 0.0;     // on the right, m
    MainChannelWetting mainChannel;
};
StageGeometry stateAtStage(const Profile& profile, double h);
// The same, the walks to the water edges starting from `walksFrom`, where they stood after a
// lower level (walksBelow gives those of a rating table).
StageGeometry stateAtStage(const Profile& profile, double h,
                           std::pair<std::size_t, std::size_t> walksFrom);

// Where the walks to the water edges stood after the last stage of `table` at or below h (from
// the lowest point when none is).
std::pair<std::size_t, std::size_t> walksBelow(const Profile& profile, const RatingTable& table,
                                               double h);

} // namespace tallorn
