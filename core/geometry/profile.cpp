#include "core/geometry/profile.hpp"

#include "core/hydraulics/grain_roughness.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace tallorn {

namespace {

// Two points coincide when station and elevation both differ by less than this, in metres.
constexpr double coincidence = 1e-10;

// Strickler coefficient of the segment from station a to station b, by its position relative
// to the main channel and the channel zone; the first matching rule decides.
bool inMainChannel(const ZoneStations& s, double a, double b) {
    return a >= s.mainLeft && b > s.mainLeft && a < s.mainRight && b <= s.mainRight;
}

double segmentRoughness(const Profile& p, double a, double b) {
    const ZoneStations& s = p.zones;
    if (inMainChannel(s, a, b)) {
        return p.kMain;
    }
    if (a >= s.leftLimit && b <= s.mainLeft) {
        return p.kLeft;
    }
    if (a >= s.mainRight && b <= s.rightLimit) {
        return p.kRight;
    }
    if (a < s.mainLeft && b <= s.mainLeft) {
        return p.kLeft;
    }
    return p.kRight;
}

} // namespace

void fillStageArrays(Profile& p) {
    const std::size_t count = p.points.size();
    p.x.clear();
    p.z.clear();
    p.x.reserve(count);
    p.z.reserve(count);
    for (const SectionPoint& point : p.points) {
        p.x.push_back(point.station);
        p.z.push_back(point.elevation);
    }
    const std::size_t segments = count < 2 ? 0 : count - 1;
    p.dx.resize(segments);
    p.dz.resize(segments);
    p.length.resize(segments);
    p.k15.resize(segments);
    p.inChannelZone.resize(segments);
    p.mainSegments.clear();
    for (std::size_t j = 0; j < segments; ++j) {
        const double x1 = p.x[j];
        const double x2 = p.x[j + 1];
        const double dx = x2 - x1;
        const double dz = p.z[j + 1] - p.z[j];
        p.dx[j] = std::fabs(dx);
        p.dz[j] = std::fabs(dz);
        p.length[j] = std::sqrt(dx * dx + dz * dz);
        p.k15[j] = std::pow(p.segmentK[j], 1.5);
        // A segment belongs to the channel zone when both its ends lie strictly inside it.
        p.inChannelZone[j] = static_cast<char>(x1 > p.zones.leftLimit && x1 < p.zones.rightLimit &&
                                               x2 > p.zones.leftLimit && x2 < p.zones.rightLimit);
        if (p.segmentInMainChannel[j] != 0) {
            p.mainSegments.push_back(j);
        }
    }
    // The lowest point; of equally low points the last in station order.
    p.lowestPoint = 0;
    double minimum = 10000.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (p.z[i] <= minimum) {
            minimum = p.z[i];
            p.lowestPoint = i;
        }
    }
}

Profile withMainChannelK(Profile profile, double k) {
    profile.kMain = k;
    const double k15 = std::pow(k, 1.5);
    for (const std::size_t j : profile.mainSegments) {
        profile.segmentK[j] = k;
        profile.k15[j] = k15;
    }
    return profile;
}

Profile prepareProfile(const Survey& survey, double kLeft, double kRight, double d90) {
    const std::vector<SectionPoint>& rawPoints = survey.points;
    Profile profile;
    profile.zones = survey.zones;
    profile.kLeft = kLeft;
    profile.kRight = kRight;
    // Elevation range of the survey: it fixes the stages of the rating curve.
    double lowest = 10000.0;
    double highest = -10000.0;
    for (const SectionPoint& p : rawPoints) {
        if (p.elevation <= lowest) {
            lowest = p.elevation;
        }
        if (p.elevation >= highest) {
            highest = p.elevation;
        }
    }
    profile.lowestElevation = lowest;
    profile.topLevel = highest + 5.0;

    // One fifth of the section width per surveyed point.
    const double width = rawPoints.back().station - rawPoints.front().station;
    const auto count = static_cast<double>(rawPoints.size());
    const double densifyStep = (width / count) / 5.0;
    profile.densifyStep = densifyStep;

    // Strickler coefficient of the bed grains, m^(1/3)/s.
    profile.kMain = grainStrickler(d90);

    // Densify each surveyed pair by repeated addition of the step from its first station.
    // Each point carries its survey sequence for the sort: surveyed point i is 2i, a point
    // interpolated between surveyed points i and i + 1 is 2i + 1.
    std::vector<SectionPoint> working = rawPoints;
    std::vector<std::size_t> sequence;
    sequence.reserve(rawPoints.size());
    for (std::size_t i = 0; i < rawPoints.size(); ++i) {
        sequence.push_back(2 * i);
    }
    std::int32_t counter = rawPoints.back().sequence + 1;
    for (std::size_t i = 0; i + 1 < rawPoints.size(); ++i) {
        const SectionPoint& a = rawPoints[i];
        const SectionPoint& b = rawPoints[i + 1];
        const double dx = b.station - a.station;
        if (!(std::fabs(dx) > 0 && std::fabs(dx) > densifyStep)) {
            continue;
        }
        double x = a.station + densifyStep;
        if (b.station < x) {
            continue;
        }
        const double dz = b.elevation - a.elevation;
        do {
            SectionPoint p;
            p.station = x;
            p.elevation = ((x - a.station) / dx) * dz + a.elevation;
            p.sequence = counter;
            p.surveyed = false;
            working.push_back(p);
            sequence.push_back(2 * i + 1);
            counter = counter + 1;
            x = x + densifyStep;
        } while (b.station >= x);
    }

    // Ascending station; points at one station keep their survey order, so that a vertical
    // wall stays a wall and no interpolated point crosses to the other side of it.
    std::vector<std::size_t> order(working.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
        if (working[l].station != working[r].station) {
            return working[l].station < working[r].station;
        }
        return sequence[l] < sequence[r];
    });
    std::vector<SectionPoint> sorted;
    sorted.reserve(working.size());
    for (const std::size_t i : order) {
        sorted.push_back(working[i]);
    }
    working = std::move(sorted);

    // Of a run of coincident points only the last stays; the marks are taken before removal.
    std::vector<bool> coincident(working.size(), false);
    for (std::size_t i = 0; i + 1 < working.size(); ++i) {
        coincident[i] = std::fabs(working[i].station - working[i + 1].station) < coincidence &&
                        std::fabs(working[i].elevation - working[i + 1].elevation) < coincidence;
    }
    std::vector<SectionPoint>& points = profile.points;
    points.reserve(working.size());
    for (std::size_t i = 0; i < working.size(); ++i) {
        if (!coincident[i]) {
            points.push_back(working[i]);
        }
    }

    profile.segmentK.reserve(points.size() - 1);
    profile.segmentInMainChannel.reserve(points.size() - 1);
    for (std::size_t j = 0; j + 1 < points.size(); ++j) {
        profile.segmentK.push_back(
            segmentRoughness(profile, points[j].station, points[j + 1].station));
        profile.segmentInMainChannel.push_back(static_cast<char>(
            inMainChannel(profile.zones, points[j].station, points[j + 1].station)));
    }
    fillStageArrays(profile);
    return profile;
}

std::vector<double> releaseDischarges(double designQ) {
    std::vector<double> discharges;
    const double Q = designQ;
    const double step = Q / 10.0;
    const double limit = Q / 1000.0 + Q;
    double x = step;
    while (x <= limit) {
        discharges.push_back(x);
        x = x + step;
    }
    return discharges;
}

} // namespace tallorn
