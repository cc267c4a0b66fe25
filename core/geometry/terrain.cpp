/*
 * Turns terrain heights sampled along a line into a survey, and carries an existing survey outward
 * over the terrain past its two ends. For a new survey, the samples pass through groundProfile,
 * which rejects lines it cannot use and drops short nodata gaps, and then terrainSurvey, which
 * places the zone stations. For an extension, surveyEnds finds the outermost surveyed points, and
 * extendBeyondEnds shifts the terrain to their datum and walks outward from each. checkMapWidth
 * compares the same ends with a distance measured on the map. Input that cannot be used raises a
 * rejectedInput Failure, while lesser doubts come back as warning text.
 */
#include "core/geometry/terrain.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <cmath>

namespace tallorn {

namespace {

// "12.5 m" or "12.5 to 14 m" for a run of stations.
std::string stationRange(double first, double last) {
    // Exact equality is enough: a run of one sample passes the same station twice.
    if (first == last) {
        return roundTripNumber(first) + " m";
    }
    return roundTripNumber(first) + " to " + roundTripNumber(last) + " m";
}

// The runs of consecutive samples for which `pick` holds, as "a to b m, c m".
template <class Pick> std::string runsOf(const std::vector<GroundSample>& samples, Pick pick) {
    std::string text;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!pick(samples[i])) {
            continue;
        }
        std::size_t j = i;
        while (j + 1 < samples.size() && pick(samples[j + 1])) {
            ++j;
        }
        text += (text.empty() ? "" : ", ") + stationRange(samples[i].station, samples[j].station);
        // The loop's own increment then lands just after the run. With samples 1 and 2 picked out
        // of four, i goes from 1 to 2 here and on to 3, so no run is reported twice.
        i = j;
    }
    return text;
}

} // namespace

GroundProfile groundProfile(const std::vector<GroundSample>& samples, const std::string& what) {
    const auto outside = [](const GroundSample& s) { return !s.inside; };
    // Tested before the nodata checks, so that a line leaving the raster is reported as such and
    // not as a gap in the ground.
    if (std::any_of(samples.begin(), samples.end(), outside)) {
        throw Failure(FailureKind::rejectedInput,
                      what +
                          ": the line leaves the raster (or comes within half a cell of its "
                          "edge) at the stations " +
                          runsOf(samples, outside));
    }
    const auto nodata = [](const GroundSample& s) { return !s.ground; };
    // Only the two end samples decide, but the message lists every nodata run of the line. An
    // empty list passes here and is rejected below for having too few points.
    if (!samples.empty() && (nodata(samples.front()) || nodata(samples.back()))) {
        throw Failure(FailureKind::rejectedInput,
                      what +
                          ": the line ends on nodata cells, with no ground beyond to bridge "
                          "them: stations " +
                          runsOf(samples, nodata));
    }
    // Collects all the runs that are too long, so that one failure names them together.
    std::string tooLong;
    GroundProfile profile;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].ground) {
            profile.stations.push_back(samples[i].station);
            profile.elevations.push_back(samples[i].elevation);
            continue;
        }
        std::size_t j = i;
        while (j + 1 < samples.size() && !samples[j + 1].ground) {
            ++j;
        }
        // The run holds j - i + 1 samples: from 4 to 5 that is two, which is bridged, and from 4
        // to 6 three, which is rejected. Bridging adds no point: the profile simply goes straight
        // from the ground before the gap to the ground after it, and leftOut keeps the skipped
        // stations.
        if (j - i + 1 > 2) {
            tooLong += (tooLong.empty() ? "" : ", ") +
                       stationRange(samples[i].station, samples[j].station);
        }
        for (std::size_t k = i; k <= j; ++k) {
            profile.leftOut.push_back(samples[k].station);
        }
        i = j;
    }
    if (!tooLong.empty()) {
        throw Failure(FailureKind::rejectedInput,
                      what +
                          ": more than two consecutive points lie on nodata cells, too long a "
                          "gap to bridge: stations " +
                          tooLong);
    }
    // Both end samples are ground by now, so this catches a line of one sample or none.
    if (profile.stations.size() < 2) {
        throw Failure(FailureKind::rejectedInput,
                      what + ": the line gives fewer than two points of ground");
    }
    return profile;
}

// Needs at least two points, which groundProfile ensures, since the ends and the lowest point are
// read without a check.
Survey terrainSurvey(const GroundProfile& profile) {
    Survey survey;
    const std::size_t n = profile.stations.size();
    for (std::size_t i = 0; i < n; ++i) {
        SectionPoint point;
        point.station = profile.stations[i];
        point.elevation = profile.elevations[i];
        point.sequence = static_cast<std::int32_t>(i);
        survey.points.push_back(point);
        survey.lines.push_back(i + 2);
        survey.labels.push_back("T" + std::to_string(i + 1));
        // This remark makes surveyEnds skip the point, so a survey built here has no surveyed ends
        // to extend.
        survey.remarks.emplace_back(terrainRemark);
    }
    const std::vector<double>& z = profile.elevations;
    const std::size_t deepest =
        static_cast<std::size_t>(std::min_element(z.begin(), z.end()) - z.begin());
    // The banks are sought a quarter of the way up from the lowest point to the lower end. For
    // elevations 108, 100.5, 100, 100.8, 104 the level is 100 + 0.25 * 4 = 101; both neighbours of
    // the lowest point lie under it, so the walks go on to the points at 108 and 104.
    const double level = z[deepest] + 0.25 * (std::min(z.front(), z.back()) - z[deepest]);
    // Starts one point out, so that the main channel has width even when the neighbour is already
    // high enough. If the lowest point is an end of the line, that end is itself one bank and its
    // neighbour the other.
    std::size_t left = deepest > 0 ? deepest - 1 : 0;
    while (left > 0 && z[left] < level) {
        --left;
    }
    std::size_t right = deepest + 1 < n ? deepest + 1 : n - 1;
    while (right + 1 < n && z[right] < level) {
        ++right;
    }
    if (left == right) {
        right = std::min(left + 1, n - 1);
    }
    survey.zones.leftLimit = profile.stations.front();
    survey.zones.rightLimit = profile.stations.back();
    survey.zones.mainLeft = profile.stations[left];
    survey.zones.mainRight = profile.stations[right];
    return survey;
}

SurveyEnds surveyEnds(const Survey& survey) {
    SurveyEnds ends;
    bool any = false;
    std::size_t count = 0;
    for (std::size_t i = 0; i < survey.points.size(); ++i) {
        // A point with no entry in remarks counts as surveyed.
        if (i < survey.remarks.size() && survey.remarks[i] == terrainRemark) {
            continue;
        }
        const SectionPoint& p = survey.points[i];
        ++count;
        if (!any) {
            ends.left = ends.right = i;
            ends.highest = ends.lowest = p.elevation;
            any = true;
        }
        // Strictly smaller, so the first of several points at the smallest station stays the left
        // end.
        if (p.station < survey.points[ends.left].station) {
            ends.left = i;
        }
        // The last of the points at the largest station: a vertical bank ends at its top.
        if (p.station >= survey.points[ends.right].station) {
            ends.right = i;
        }
        ends.highest = std::max(ends.highest, p.elevation);
        ends.lowest = std::min(ends.lowest, p.elevation);
    }
    if (count < 2) {
        throw Failure(FailureKind::rejectedInput,
                      survey.surveyFile + ": fewer than two surveyed points (without the remark "
                                          "\"terrain\") to extend");
    }
    ends.leftStation = survey.points[ends.left].station;
    ends.leftElevation = survey.points[ends.left].elevation;
    ends.rightStation = survey.points[ends.right].station;
    ends.rightElevation = survey.points[ends.right].elevation;
    return ends;
}

std::string checkMapWidth(const SurveyEnds& ends, double mapDistance) {
    const double width = ends.width();
    // The mismatch is a share of the survey's width: for 200 m, a map distance of 201 m (0.5 %)
    // returns an empty string, 203 m (1.5 %) a warning, and 223 m (11.5 %) fails.
    const double mismatch = std::fabs(mapDistance - width) / width;
    const std::string said = "the map distance between the two end points, " +
                             printedNumber(mapDistance) + " m, differs from the survey's width, " +
                             printedNumber(width) + " m, by " + printedNumber(100.0 * mismatch) +
                             " %";
    if (mismatch > 0.10) {
        throw Failure(FailureKind::rejectedInput,
                      said + ", more than 10 %: --left and --right do not place the survey's "
                             "ends on the map");
    }
    return mismatch > 0.01 ? said + " (more than 1 %)" : std::string();
}

namespace {

// The ground beyond one end, outward every `spacing` m from the first point past the end, until
// it reaches `target` or the raster's edge; gaps of one or two nodata points are left out.
ExtendedSide walkOutward(const GroundBeyond& ground, double spacing, double target, double shift,
                         double endStation, double sign) {
    ExtendedSide side;
    std::vector<double> distance;
    std::vector<double> elevation;
    std::size_t gap = 0;
    // A million steps reach far beyond any raster a run can take: the loop ends at its edge.
    for (std::size_t k = 1; k <= 1000000; ++k) {
        // Multiplied afresh from k, so rounding does not build up along the walk. It starts at k =
        // 1 because distance 0 is the survey's own end point.
        const double d = static_cast<double>(k) * spacing;
        const GroundSample sample = ground(d);
        if (!sample.inside) {
            side.reachedEdge = true;
            break;
        }
        if (!sample.ground) {
            // The third nodata point in a row ends the walk as the raster's edge would; the points
            // gathered before it are kept.
            if (++gap > 2) {
                side.reachedEdge = true;
                break;
            }
            continue;
        }
        // A gap counts as bridged only once ground is found beyond it, so nodata points at the
        // very end of the walk are not counted.
        side.bridged += gap;
        gap = 0;
        distance.push_back(d);
        elevation.push_back(sample.elevation + shift);
        // Tested after the point is stored, so the side includes the point that reaches the
        // target.
        if (sample.elevation + shift >= target) {
            break;
        }
    }
    for (std::size_t i = 0; i < distance.size(); ++i) {
        // The left side runs outward to smaller stations: written in station order.
        const std::size_t j = sign < 0.0 ? distance.size() - 1 - i : i;
        side.stations.push_back(endStation + sign * distance[j]);
        side.elevations.push_back(elevation[j]);
    }
    return side;
}

} // namespace

Extension extendBeyondEnds(const SurveyEnds& ends, const GroundBeyond& left,
                           const GroundBeyond& right, double spacing, double target,
                           const std::string& what) {
    Extension extension;
    const GroundSample atLeft = left(0.0);
    const GroundSample atRight = right(0.0);
    if (!atLeft.ground || !atRight.ground) {
        throw Failure(FailureKind::rejectedInput,
                      what + ": the terrain has no ground at the survey's " +
                          (!atLeft.ground ? "left" : "right") +
                          " end point (outside the raster or on nodata)");
    }
    extension.leftGround = atLeft.elevation;
    extension.rightGround = atRight.elevation;
    const double mean =
        0.5 * ((ends.leftElevation - atLeft.elevation) + (ends.rightElevation - atRight.elevation));
    // One shift serves both sides. With survey minus terrain 0.5 m on the left and 0.3 m on the
    // right it is 0.4 m, which leaves a step of 0.1 m at each end. Rounding to the millimetre
    // comes before the limits are tested, so they judge the same value the messages print.
    extension.shift = std::round(mean * 1000.0) / 1000.0;
    const std::string shiftText = roundTripNumber(extension.shift) + " m";
    if (std::fabs(extension.shift) > 2.0) {
        throw Failure(FailureKind::rejectedInput,
                      what + ": the terrain lies " + shiftText +
                          " off the survey's datum at its end points (survey minus terrain), "
                          "more than 2 m: not the same ground, or not the same datum");
    }
    if (std::fabs(extension.shift) > 0.3) {
        extension.warnings.push_back("the terrain is shifted by " + shiftText +
                                     " to the survey's datum, more than 0.3 m");
    }
    // The walk adds the shift before comparing with the target, so the target is an elevation in
    // the survey's datum.
    extension.left = walkOutward(left, spacing, target, extension.shift, ends.leftStation, -1.0);
    extension.right = walkOutward(right, spacing, target, extension.shift, ends.rightStation, 1.0);
    for (const auto& [side, name] :
         {std::pair<const ExtendedSide*, const char*>{&extension.left, "left"},
          {&extension.right, "right"}}) {
        // Falling short of the target is only a warning: the side keeps what ground it found,
        // which may be no points at all.
        if (side->reachedEdge) {
            extension.warnings.push_back(
                std::string("the ground on the ") + name + " stops at the raster's edge (or a " +
                "run of nodata) before it reaches " + printedNumber(target) + " m");
        }
    }
    return extension;
}

} // namespace tallorn
