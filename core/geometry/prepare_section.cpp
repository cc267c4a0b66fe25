#include "core/geometry/cross_section.hpp"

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
bool inMainChannel(const CrossSection& s, double a, double b) {
    return a >= s.mainLeftStation && b > s.mainLeftStation && a < s.mainRightStation &&
           b <= s.mainRightStation;
}

double segmentRoughness(const CrossSection& s, double a, double b) {
    if (inMainChannel(s, a, b)) {
        return s.kMain;
    }
    if (a >= s.leftLimitStation && b <= s.mainLeftStation) {
        return s.kLeft;
    }
    if (a >= s.mainRightStation && b <= s.rightLimitStation) {
        return s.kRight;
    }
    if (a < s.mainLeftStation && b <= s.mainLeftStation) {
        return s.kLeft;
    }
    return s.kRight;
}

} // namespace

void CrossSection::setMainChannelK(double k) {
    kMain = k;
    for (std::size_t j = 0; j < segmentK.size(); ++j) {
        if (segmentInMainChannel[j] != 0) {
            segmentK[j] = k;
        }
    }
}

void CrossSection::prepareSection(const double& d90, const double& designQ) {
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
    lowestElevation = lowest;
    topLevel = highest + 5.0;

    // One fifth of the section width per surveyed point.
    const double width = rawPoints.back().station - rawPoints.front().station;
    const auto count = static_cast<double>(rawPoints.size());
    densifyStep = (width / count) / 5.0;

    // Strickler coefficient of the bed grains, m^(1/3)/s.
    kMain = 21.1 / std::pow(d90, 0.16666666666666666);

    // Densify each surveyed pair by repeated addition of the step from its first station.
    // Each point carries its survey sequence for the sort: surveyed point i is 2i, a point
    // interpolated between surveyed points i and i + 1 is 2i + 1.
    std::vector<SectionPoint> working = rawPoints;
    std::vector<std::size_t> sequence;
    sequence.reserve(rawPoints.size());
    for (std::size_t i = 0; i < rawPoints.size(); ++i) {
        sequence.push_back(2 * i);
    }
    std::int32_t counter = rawPoints.back().index1 + 1;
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
            p.index1 = counter;
            p.index2 = counter;
            p.tag = "interpolated";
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
        sorted.push_back(std::move(working[i]));
    }
    working = std::move(sorted);

    // Of a run of coincident points only the last stays; the marks are taken before removal.
    std::vector<bool> coincident(working.size(), false);
    for (std::size_t i = 0; i + 1 < working.size(); ++i) {
        coincident[i] = std::fabs(working[i].station - working[i + 1].station) < coincidence &&
                        std::fabs(working[i].elevation - working[i + 1].elevation) < coincidence;
    }
    points.reserve(working.size());
    for (std::size_t i = 0; i < working.size(); ++i) {
        if (!coincident[i]) {
            points.push_back(std::move(working[i]));
        }
    }

    segmentK.reserve(points.size() - 1);
    segmentInMainChannel.reserve(points.size() - 1);
    for (std::size_t j = 0; j + 1 < points.size(); ++j) {
        segmentK.push_back(segmentRoughness(*this, points[j].station, points[j + 1].station));
        segmentInMainChannel.push_back(
            static_cast<char>(inMainChannel(*this, points[j].station, points[j + 1].station)));
    }

    // Ten discharges from a tenth of the design discharge up to it, by repeated addition.
    const double Q = designQ;
    const double step = Q / 10.0;
    const double limit = Q / 1000.0 + Q;
    double x = step;
    while (x <= limit) {
        discharges.push_back(x);
        x = x + step;
    }
}

} // namespace tallorn
