#pragma once

// Ground taken from a terrain model: the profile along a cut line with its gaps, the section it
// makes, and a surveyed section extended over the ground beyond its two ends. Values only: the
// raster itself is read in io/terrain.

#include "core/geometry/survey.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tallorn {

// A point of the map: x easting (or longitude), y northing (or latitude).
struct MapPoint {
    double x = 0.0;
    double y = 0.0;
};

// The ground at one point of a line.
struct GroundSample {
    double station = 0.0; // along the line from its first point, m
    double x = 0.0;       // in the raster's system
    double y = 0.0;
    double elevation = 0.0; // m, converted from the raster's vertical unit
    bool inside = true;     // the cells around the point lie in the raster
    bool ground = true;     // the point lies inside and none of its cells is nodata
};

// The remark of a point taken from a terrain model.
inline constexpr const char* terrainRemark = "terrain";

// The ground along a line, its points left out on nodata.
struct GroundProfile {
    std::vector<double> stations;   // m, ascending
    std::vector<double> elevations; // m
    // The stations of the points left out on a nodata cell, each gap of one or two points
    // bridged by the straight line between its neighbours.
    std::vector<double> leftOut;
};

// The profile of `samples` (in station order). Throws Failure (rejectedInput) naming `what`:
// a point outside the raster (the stations outside), more than two consecutive points on nodata
// (their stations), a point on nodata at either end of the line (no neighbour to bridge it).
GroundProfile groundProfile(const std::vector<GroundSample>& samples, const std::string& what);

// The section of a profile: points T1, T2, ... with remark "terrain"; the whole profile as the
// channel zone, and the stretch around the deepest point lower than a quarter of the way from it
// up to the lower end as the main channel (at least one segment each side).
Survey terrainSurvey(const GroundProfile& profile);

// The surveyed points' ends, the points of the section without the remark "terrain".
struct SurveyEnds {
    std::size_t left = 0;  // index in the survey of the leftmost surveyed point
    std::size_t right = 0; // of the rightmost
    double leftStation = 0.0;
    double leftElevation = 0.0;
    double rightStation = 0.0;
    double rightElevation = 0.0;
    double highest = 0.0; // the highest surveyed elevation
    double lowest = 0.0;  // the thalweg
    double width() const { return rightStation - leftStation; }
    // The lower of the two end elevations: above it the water stands beyond the survey.
    double lowerEnd() const {
        return leftElevation < rightElevation ? leftElevation : rightElevation;
    }
};

// Throws Failure (rejectedInput) when the survey holds fewer than two surveyed points.
SurveyEnds surveyEnds(const Survey& survey);

// Where the survey's ends lie on the map against the survey's width: an empty text within 1 %, a
// warning above 1 %; throws Failure (rejectedInput) above 10 %.
std::string checkMapWidth(const SurveyEnds& ends, double mapDistance);

// The ground beyond one end, at distance d (m) from that end along the line through the two
// ends, already in the terrain's vertical datum.
using GroundBeyond = std::function<GroundSample(double distance)>;

// One side's ground beyond the survey.
struct ExtendedSide {
    std::vector<double> stations;   // of the new points, in station order
    std::vector<double> elevations; // shifted to the survey's datum
    bool reachedEdge = false;       // stopped at the raster's edge (or a run of nodata)
    std::size_t bridged = 0;        // points left out on nodata and bridged
};

struct Extension {
    double shift = 0.0;       // m added to the terrain, survey minus terrain at the ends, to 1 mm
    double leftGround = 0.0;  // terrain at the left end, its own datum
    double rightGround = 0.0; // terrain at the right end
    ExtendedSide left;
    ExtendedSide right;
    std::vector<std::string> warnings;
};

// The survey's two ends continued over the ground until it reaches `target` (m, survey datum)
// or the raster's edge, every `spacing` m. The shift is the mean of survey minus terrain at the
// two ends, rounded to 1 mm, warned above 0.3 m; throws Failure (rejectedInput) above 2 m or
// where the terrain has no ground at an end.
Extension extendBeyondEnds(const SurveyEnds& ends, const GroundBeyond& left,
                           const GroundBeyond& right, double spacing, double target,
                           const std::string& what);

} // namespace tallorn
