#pragma once

#include <cstdint>
#include <string>

namespace tallorn {

// One point of the cross-section.
struct SectionPoint {
    double station = 0.0;    // horizontal position across the section, m; smaller lies further left
    double elevation = 0.0;  // bed elevation, m
    std::int32_t index1 = 0; // sequence number: point line in the survey, then interpolation order
    std::int32_t index2 = 0; // always equal to index1
    std::string tag;         // "original" (surveyed) or "interpolated"
};

} // namespace tallorn
