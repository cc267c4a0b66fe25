// Time of buildRatingTable on a large surveyed valley, per stage and wetted
// segment, beside a lean loop that does only the hydraulics of the same stages.
//
// The valley: 20,000 surveyed points 0.1 m apart over 2 km, a parabolic valley floor rising 48 m
// to both ends and a 2 m deep main channel 16 m wide in the middle, 50 m of relief in all.
// prepareProfile densifies it to about 100,000 points, and the rating curve has about 1,100
// stages of 0.05 m. Two zonings:
//   channel_zone: the channel-zone limits lie outside the section, so every wetted segment
//                 belongs to the one flow zone of the channel;
//   floodplains:  the limits hold the main channel and 2 m of bank on each side; every other
//                 wetted segment is a floodplain segment with its own hydraulic radius, which
//                 costs one power function per segment and stage.
//
// The counter "ns per stage x wetted segment" divides the time of one build by the number of
// segments between the two edge points summed over all stages, taken from the tables of a first
// build. The lean loop runs over exactly those spans at the same levels, with the segment data
// in flat arrays: wetting, wetted length with the end walls, the composite coefficient and the
// conveyance, nothing else (no edge search, no tables). It checks its discharges against the
// tables, so both loops do the same hydraulics.
#include "core/geometry/profile.hpp"
#include "core/geometry/rating_table.hpp"
#include "core/hydraulics/resistance_law.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t surveyPoints = 20000;
constexpr double pointSpacing = 0.1; // m between surveyed points
constexpr double valleyRise = 48.0;  // m from the channel banks to the ends of the section
constexpr double channelDepth = 2.0; // m of the main channel below its banks
constexpr double channelHalf = 8.0;  // m, half the width of the main channel
constexpr double bankMargin = 2.0;   // m of bank inside the channel zone, floodplain zoning
constexpr double slope = 0.005;      // bed slope, fraction
constexpr double d90 = 0.064;        // m

enum class Zoning { channelZone, floodplains };

tallorn::Profile makeValley(Zoning zoning) {
    tallorn::Survey survey;
    const double width = pointSpacing * static_cast<double>(surveyPoints - 1);
    const double centre = width / 2;
    for (std::size_t i = 0; i < surveyPoints; ++i) {
        tallorn::SectionPoint p;
        p.station = pointSpacing * static_cast<double>(i);
        const double offset = std::fabs(p.station - centre);
        if (offset < channelHalf) {
            const double u = offset / channelHalf;
            p.elevation = channelDepth * u * u;
        } else {
            const double u = (offset - channelHalf) / (centre - channelHalf);
            p.elevation = channelDepth + valleyRise * u * u;
        }
        p.sequence = static_cast<std::int32_t>(i);
        p.surveyed = true;
        survey.points.push_back(p);
    }
    survey.zones.mainLeft = centre - channelHalf;
    survey.zones.mainRight = centre + channelHalf;
    if (zoning == Zoning::channelZone) {
        survey.zones.leftLimit = -1.0;
        survey.zones.rightLimit = width + 1.0;
    } else {
        survey.zones.leftLimit = centre - channelHalf - bankMargin;
        survey.zones.rightLimit = centre + channelHalf + bankMargin;
    }
    return tallorn::prepareProfile(survey, 20.0, 25.0, d90);
}

// One stage of a built rating curve: its level, the wetted span, and its discharge.
struct Stage {
    double h = 0.0;
    std::size_t left = 0;
    std::size_t right = 0;
    double Q = 0.0;
};

// The valley, its rating curve built once, and the stages read back from the table.
struct Fixture {
    tallorn::Profile section;
    std::vector<Stage> stages;
    double wettedSegments = 0.0; // summed over all stages
};

Fixture makeFixture(Zoning zoning) {
    Fixture f;
    f.section = makeValley(zoning);
    const tallorn::Profile& s = f.section;
    const tallorn::RatingTable table =
        tallorn::buildRatingTable(s, slope, tallorn::ConstantResistance());
    for (const tallorn::Stage& st : table.stages) {
        f.stages.push_back({st.wse, st.leftPoint, st.rightPoint, st.discharge});
    }
    // Every level must be a stage of the table, or the spans taken from it miss some.
    std::size_t levels = 0;
    for (double h = s.lowestElevation; levels == 0 || s.topLevel >= h; ++levels) {
        h = h + 0.05;
    }
    if (levels != f.stages.size()) {
        std::fprintf(stderr, "%zu stages but %zu table entries\n", levels, f.stages.size());
        std::abort();
    }
    for (const Stage& st : f.stages) {
        f.wettedSegments += static_cast<double>(st.right - st.left);
    }
    return f;
}

// Each zoning is built on first use, so that a filtered run builds only what it measures.
const Fixture& fixture(Zoning zoning) {
    if (zoning == Zoning::channelZone) {
        static const Fixture channel = makeFixture(Zoning::channelZone);
        return channel;
    }
    static const Fixture floodplain = makeFixture(Zoning::floodplains);
    return floodplain;
}

void setCounters(benchmark::State& state, const Fixture& f) {
    state.counters["stages"] = static_cast<double>(f.stages.size());
    state.counters["points"] = static_cast<double>(f.section.points.size());
    state.counters["wetted segments per stage"] =
        f.wettedSegments / static_cast<double>(f.stages.size());
    state.counters["ns per stage x wetted segment"] =
        benchmark::Counter(f.wettedSegments, benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}

void BM_BuildRatingCurve(benchmark::State& state, Zoning zoning) {
    const Fixture& f = fixture(zoning);
    std::size_t stages = 0;
    for (auto _ : state) {
        const tallorn::RatingTable table =
            tallorn::buildRatingTable(f.section, slope, tallorn::ConstantResistance());
        benchmark::DoNotOptimize(table.compositeK);
        stages = table.stages.size();
    }
    if (stages != f.stages.size()) {
        state.SkipWithError("the rebuilt table differs from the first build");
    }
    setCounters(state, f);
}

// The segment data of the lean loop, in flat arrays.
struct Segments {
    std::vector<double> z;          // elevation of point j
    std::vector<double> dx;         // |x(j+1) - x(j)|
    std::vector<double> length;     // bed length of segment j
    std::vector<double> invK15;     // 1 / k^1.5 of segment j
    std::vector<std::uint8_t> zone; // 1 when segment j lies in the channel zone
};

Segments flatSegments(const tallorn::Profile& s) {
    Segments g;
    const std::size_t n = s.points.size();
    for (std::size_t j = 0; j < n; ++j) {
        g.z.push_back(s.points[j].elevation);
    }
    for (std::size_t j = 0; j + 1 < n; ++j) {
        const double x1 = s.points[j].station;
        const double x2 = s.points[j + 1].station;
        const double dz = s.points[j + 1].elevation - s.points[j].elevation;
        g.dx.push_back(std::fabs(x2 - x1));
        g.length.push_back(std::sqrt((x2 - x1) * (x2 - x1) + dz * dz));
        g.invK15.push_back(1 / std::pow(s.segmentK[j], 1.5));
        const bool inZone = x1 > s.zones.leftLimit && x1 < s.zones.rightLimit &&
                            x2 > s.zones.leftLimit && x2 < s.zones.rightLimit;
        g.zone.push_back(inZone ? 1 : 0);
    }
    return g;
}

// Discharge of one stage from its wetted span: one pass over the segments.
double leanDischarge(const Segments& g, const Stage& st, double slopeRoot) {
    const std::size_t last = g.z.size() - 1;
    const double h = st.h;
    double perimeter = 0.0;
    double sum = 0.0;
    double channelArea = 0.0;
    double channelPerimeter = 0.0;
    double floodplain = 0.0; // sum of r^(2/3) a of the floodplain segments
    for (std::size_t j = st.left; j < st.right; ++j) {
        const double z1 = g.z[j];
        const double z2 = g.z[j + 1];
        double a;
        double l;
        if (h >= z1 && h >= z2) {
            a = g.dx[j] * (((h - z1) + (h - z2)) * 0.5);
            l = g.length[j];
            double wall = l;
            if (j == 0) {
                wall = wall + (h - z1);
            }
            if (j + 1 == last) {
                wall = wall + (h - z2);
            }
            perimeter = perimeter + wall;
            sum = sum + wall * g.invK15[j];
        } else if (z1 > h && h >= z2) {
            const double d = h - z2;
            const double f = d / (z1 - z2);
            a = (g.dx[j] * (d * 0.5)) * f;
            l = g.length[j] * f;
            perimeter = perimeter + l;
            sum = sum + l * g.invK15[j];
        } else if (h >= z1 && z2 > h) {
            const double d = h - z1;
            const double f = d / (z2 - z1);
            a = (g.dx[j] * (d * 0.5)) * f;
            l = g.length[j] * f;
            perimeter = perimeter + l;
            sum = sum + l * g.invK15[j];
        } else {
            continue;
        }
        if (g.zone[j]) {
            channelArea = channelArea + a;
            channelPerimeter = channelPerimeter + l;
        } else {
            const double r = l > 1e-15 ? a / l : 0.0;
            floodplain = floodplain + std::pow(r, 0.6666666666666666) * a;
        }
    }
    const double k = 1 / std::pow(sum / perimeter, 0.6666666666666666);
    const double R = channelPerimeter != 0 ? channelArea / channelPerimeter : 0.0;
    return slopeRoot * (std::pow(R, 0.6666666666666666) * (k * channelArea) + k * floodplain);
}

void BM_LeanLoop(benchmark::State& state, Zoning zoning) {
    const Fixture& f = fixture(zoning);
    const Segments g = flatSegments(f.section);
    const double slopeRoot = std::sqrt(slope);
    double worst = 0.0; // largest relative difference to the tables' discharge
    for (auto _ : state) {
        for (const Stage& st : f.stages) {
            const double Q = leanDischarge(g, st, slopeRoot);
            benchmark::DoNotOptimize(Q);
            if (st.Q > 0) {
                worst = std::max(worst, std::fabs(Q - st.Q) / st.Q);
            }
        }
    }
    // The two loops sum in a different order; 1e-9 is far above that rounding and far below
    // any missed or doubled segment.
    if (worst > 1e-9) {
        state.SkipWithError("the lean loop's discharges differ from the rating curve's");
    }
    state.counters["largest relative difference in Q"] = worst;
    setCounters(state, f);
}

} // namespace

BENCHMARK_CAPTURE(BM_BuildRatingCurve, channel_zone, Zoning::channelZone)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LeanLoop, channel_zone, Zoning::channelZone)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildRatingCurve, floodplains, Zoning::floodplains)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LeanLoop, floodplains, Zoning::floodplains)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
