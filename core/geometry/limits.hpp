#pragma once

#include "core/geometry/section_point.hpp"

#include <cstddef>
#include <vector>

namespace tallorn {

// The largest section a run takes. The number of interpolated points, of stages and of the work
// of the rating curve all follow from the survey, so they are bounded before any is built.
inline constexpr std::size_t maxSurveyPoints = 100000;
inline constexpr double maxAbsElevation = 10000.0; // m, the start values of the range search
inline constexpr double maxAbsStation = 1e6;       // m
inline constexpr double minSectionWidth = 0.01;    // m, first to last station
inline constexpr double maxInterpolatedPoints = 1e6;
inline constexpr double maxPointStages = 1e9; // prepared points times stages

// What preparing a survey would build: an upper estimate of the interpolated points, the
// number of stages of the rating curve, and their product with the points.
struct SectionSize {
    double interpolated = 0.0;
    double stages = 0.0;
    double pointStages = 0.0;
};

SectionSize estimateSectionSize(const std::vector<SectionPoint>& rawPoints);

} // namespace tallorn
