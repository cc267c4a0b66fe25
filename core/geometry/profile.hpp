#pragma once

#include "core/geometry/section_point.hpp"
#include "core/geometry/survey.hpp"

#include <cstddef>
#include <vector>

namespace tallorn {

// A prepared section: the survey densified, ordered by station and cleaned of coincident points,
// each segment (point j to j + 1) with its Strickler coefficient. Built once by prepareProfile
// and never changed afterwards; another main-channel coefficient makes another profile.
struct Profile {
    std::vector<SectionPoint> points; // ascending station
    ZoneStations zones;
    double kLeft = 0.0;           // Strickler coefficient left of the main channel, m^(1/3)/s
    double kRight = 0.0;          // right of it
    double kMain = 0.0;           // of the main channel, m^(1/3)/s
    std::vector<double> segmentK; // Strickler coefficient of segment j
    std::vector<char> segmentInMainChannel; // segment j lies in the main channel
    double lowestElevation = 0.0;           // lowest surveyed elevation, m
    double topLevel = 0.0;                  // highest surveyed elevation + 5 m: the last stage, m
    double densifyStep = 0.0;               // spacing of the interpolated points, m

    // The same per segment in flat arrays, for the stage loop of the rating curve: station and
    // elevation of each point; the horizontal and vertical extent |dx| and |dz|, bed length,
    // k^1.5 and channel-zone membership of each segment.
    std::vector<double> x;
    std::vector<double> z;
    std::vector<double> dx;
    std::vector<double> dz;
    std::vector<double> length;
    std::vector<double> k15;
    std::vector<char> inChannelZone;
    std::vector<std::size_t> mainSegments; // the segments of the main channel, ascending
    std::size_t lowestPoint = 0;           // of equally low points, the last in station order
};

// Prepares a checked survey: the main channel takes 21.1 / d90^(1/6) (d90 in m), the floodplains
// kLeft and kRight (m^(1/3)/s).
Profile prepareProfile(const Survey& survey, double kLeft, double kRight, double d90);

// Derives the flat arrays of the stage loop (x, z, dx, dz, length, k15, inChannelZone,
// mainSegments, lowestPoint) from the points, zones and segment coefficients of `profile`;
// prepareProfile calls it, and so may a profile written out by hand.
void fillStageArrays(Profile& profile);

// The same profile with main-channel coefficient k on every main-channel segment.
Profile withMainChannelK(Profile profile, double k);

// The ten discharges of the release run: from a tenth of the design discharge up to it, by
// repeated addition, m3/s.
std::vector<double> releaseDischarges(double designQ);

} // namespace tallorn
