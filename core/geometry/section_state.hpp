#pragma once

#include <cstddef>

namespace tallorn {

// The hydraulic state of a section at one discharge: its water surface and what lies under it.
struct SectionState {
    double discharge = 0.0; // m3/s
    double wse = 0.0;       // water-surface elevation, m
    double area = 0.0;      // flow area, m2
    double velocity = 0.0;  // mean velocity, m/s
    double leftEdge = 0.0;  // station of the left water edge, m
    double rightEdge = 0.0; // station of the right water edge, m
    double topWidth = 0.0;  // water-surface width, m (0 where the release records none)
    // The points of the profile around the wetted part, from which the strips of the main
    // channel are cut: from firstPoint to lastPoint.
    std::size_t firstPoint = 0;
    std::size_t lastPoint = 0;
};

} // namespace tallorn
