#pragma once

#include <cstdint>

namespace tallorn {

// One point of the cross-section.
struct SectionPoint {
    double station = 0.0;   // horizontal position across the section, m; smaller lies further left
    double elevation = 0.0; // bed elevation, m
    // The number of the point: its place in the survey for a surveyed point, then in the order in
    // which the preparation interpolated the others.
    std::int32_t sequence = 0;
    bool surveyed = true; // surveyed, or interpolated by the preparation
};

} // namespace tallorn
