/*
 * Decides whether a surveyed section can be computed, and returns the first fault found as a
 * message, or an empty string. The checks build on each other: bounded coordinates and a positive
 * width come first, since the size estimate divides by a step derived from that width. The
 * estimate then predicts the work from the raw points alone, before any are interpolated. The zone
 * limits come last and do not depend on it.
 */
#include "core/geometry/limits.hpp"
#include "io/legacy/geometry_file.hpp"
#include "util/number_text.hpp"

#include <cmath>

namespace tallorn {

SectionSize estimateSectionSize(const std::vector<SectionPoint>& rawPoints) {
    SectionSize size;
    // Returns before front() and back(), which an empty vector does not allow.
    if (rawPoints.size() < 2) {
        return size;
    }
    const double width = rawPoints.back().station - rawPoints.front().station;
    // A fifth of the width per point: 10 points over 100 m give a step of 2 m.
    const double step = (width / static_cast<double>(rawPoints.size())) / 5.0;
    double lowest = rawPoints.front().elevation;
    double highest = lowest;
    for (std::size_t i = 0; i < rawPoints.size(); ++i) {
        lowest = std::fmin(lowest, rawPoints[i].elevation);
        highest = std::fmax(highest, rawPoints[i].elevation);
        // A width of zero or less gives no usable step, so nothing is counted as interpolated and
        // the division below is never by zero.
        if (i + 1 < rawPoints.size() && step > 0) {
            const double dx = rawPoints[i + 1].station - rawPoints[i].station;
            if (dx > step) {
                // One point per step of the pair, and one more for the rounding of the sums.
                size.interpolated += std::floor(dx / step) + 1;
            }
        }
    }
    // The relief plus 5 m, in stages of 0.05 m: a relief of 5 m gives about 10 / 0.05 + 2 = 202.
    size.stages = (highest - lowest + 5.0) / 0.05 + 2;
    size.pointStages = (static_cast<double>(rawPoints.size()) + size.interpolated) * size.stages;
    return size;
}

// Positions count from 1, while a table's entries are named from 0: position 3 is "zones[2]". The
// second value of a pair passes false for `afterLabel`, so that a message mentions the label once.
std::string zoneValue(const Survey& survey, int position, bool afterLabel) {
    if (survey.table) {
        return "zones[" + std::to_string(position - 1) + "]";
    }
    return "value " + std::to_string(position) + (afterLabel ? " after the label" : "");
}

std::string checkGeometry(const GeometryReading& reading) {
    if (!reading.problem.empty()) {
        return reading.problem;
    }
    const Survey& section = reading.survey;
    const std::string& name = section.surveyFile;
    const std::vector<SectionPoint>& raw = section.points;
    if (raw.size() < 2) {
        return name + ": the survey holds " + std::to_string(raw.size()) +
               (raw.size() == 1 ? " point" : " points") + "; a section needs at least two";
    }
    if (raw.size() > maxSurveyPoints) {
        return name + ": the survey holds " + std::to_string(raw.size()) +
               " points; a run takes at most " + std::to_string(maxSurveyPoints);
    }
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // `lines` runs parallel to `points`, one entry for each point.
        const std::string where =
            name + ", " + lineWord(section) + " " + std::to_string(section.lines[i]) + ": ";
        // Written as a negated <= so that a NaN, which fails every comparison, is refused too. The
        // message spells the limit out, so its text must change along with the constant; the same
        // holds for the station and the least width below.
        if (!(std::fabs(raw[i].elevation) <= maxAbsElevation)) {
            return where + "the elevation " + printedNumber(raw[i].elevation) +
                   " m lies outside -10000 to 10000 m";
        }
        if (!(std::fabs(raw[i].station) <= maxAbsStation)) {
            return where + "the station " + printedNumber(raw[i].station) +
                   " m lies outside -1e+06 to 1e+06 m";
        }
    }
    const double first = raw.front().station;
    const double last = raw.back().station;
    // Only the ends are compared; stations between them may step back, and the limit on
    // interpolated points bounds how far.
    if (!(last > first)) {
        return name + ": the last point (" + lineWord(section) + " " +
               std::to_string(section.lines.back()) + ", station " + printedNumber(last) +
               " m) must lie right of the first (" + lineWord(section) + " " +
               std::to_string(section.lines.front()) + ", station " + printedNumber(first) +
               " m): stations increase from left to right";
    }
    if (!(last - first >= minSectionWidth)) {
        return name + ": the section is " + printedNumber(last - first) +
               " m wide from its first to its last point; it must be at least 0.01 m wide";
    }
    const SectionSize size = estimateSectionSize(raw);
    // Stations that only rise stay below six interpolated points per surveyed one: the gaps add up
    // to the width, which is five steps per point, plus at most one for each gap. Larger counts
    // come from stations that go back and forth.
    if (size.interpolated > maxInterpolatedPoints) {
        return name + ": the survey would need about " + printedNumber(size.interpolated) +
               " interpolated points (its stations run back and forth far beyond the width "
               "from the first to the last point); a run takes at most " +
               printedNumber(maxInterpolatedPoints);
    }
    // Points and relief multiply: 100 surveyed and 400 interpolated points over 202 stages make
    // 101000 point-stages.
    if (size.pointStages > maxPointStages) {
        return name + ": the section is too large to compute: about " +
               printedNumber(static_cast<double>(raw.size()) + size.interpolated) +
               " prepared points over " + printedNumber(std::floor(size.stages)) +
               " stages of 0.05 m exceed the limit of " + printedNumber(maxPointStages) +
               " point-stages; survey fewer points or a smaller relief";
    }
    // The zone stations: each pair must run from left to right, or the zones they bound are
    // empty and every segment falls to a floodplain.
    const std::string& zonesName = section.zonesFile;
    // Equal limits and NaN are refused as well. Each pair is checked by itself; the main channel
    // is not compared with the channel zone.
    if (!(section.zones.leftLimit < section.zones.rightLimit)) {
        return zonesName + ": the left limit of the channel zone (" + zoneValue(section, 1) + ", " +
               printedNumber(section.zones.leftLimit) + " m) must lie left of the right limit (" +
               zoneValue(section, 2, false) + ", " + printedNumber(section.zones.rightLimit) +
               " m): stations increase from left to right";
    }
    if (!(section.zones.mainLeft < section.zones.mainRight)) {
        return zonesName + ": the left bank of the main channel (" + zoneValue(section, 3) + ", " +
               printedNumber(section.zones.mainLeft) + " m) must lie left of the right bank (" +
               zoneValue(section, 4, false) + ", " + printedNumber(section.zones.mainRight) +
               " m): stations increase from left to right";
    }
    return {};
}

} // namespace tallorn
