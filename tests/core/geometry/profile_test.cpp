#include "core/geometry/profile.hpp"

#include "tests/support/hand_section.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tallorn {
namespace {

std::size_t countAt(const Profile& p, double station) {
    std::size_t n = 0;
    for (const SectionPoint& point : p.points) {
        n += point.station == station ? 1 : 0;
    }
    return n;
}

// The segment that starts at station `at` (startsThere) or that has `at` strictly inside it;
// segmentK.size() when there is none.
std::size_t segmentAt(const Profile& p, double at, bool startsThere) {
    std::size_t j = p.segmentK.size();
    for (std::size_t i = 0; i + 1 < p.points.size(); ++i) {
        const double a = p.points[i].station;
        const double b = p.points[i + 1].station;
        if (startsThere ? a == at : (a < at && at < b)) {
            j = i;
        }
    }
    return j;
}

const double d90 = 0.064;
const double kLeft = 20;
const double kRight = 40;
// 0.064 = 0.4^3, so 0.064^(1/6) = sqrt(0.4) and kMain = 21.1 / sqrt(0.4) = 33.36...
const double kMainOfD90 = 21.1 / std::sqrt(0.4);

// (0,5),(10,3): W = 10, n = 2, so the step is 10 / 2 / 5 = 1; the points fall on the line
// z = 5 - 0.2 x at x = 1..10, and the one at 10 coincides with the surveyed end point.
TEST(PrepareProfile, TwoPointsAreDensifiedEveryMetre) {
    const Profile p = prepareProfile(handSurvey({{0, 5}, {10, 3}}), kLeft, kRight, d90);
    EXPECT_EQ(p.densifyStep, 1.0);
    EXPECT_EQ(p.lowestElevation, 3.0);
    EXPECT_EQ(p.topLevel, 10.0);
    ASSERT_EQ(p.points.size(), 11u);
    for (std::size_t i = 0; i < p.points.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        const SectionPoint& point = p.points[i];
        EXPECT_EQ(point.station, static_cast<double>(i)); // sums of 1.0 are exact
        // Line through the two surveyed points; the rounding of x/10*(-2)+5 is below 1e-14.
        EXPECT_NEAR(point.elevation, 5.0 - 0.2 * static_cast<double>(i), 1e-14);
        if (i >= 1 && i <= 9) {
            EXPECT_FALSE(point.surveyed);
            EXPECT_EQ(point.sequence,
                      static_cast<std::int32_t>(i) + 1); // numbering goes on after 0, 1
        }
    }
    EXPECT_TRUE(p.points.front().surveyed);
    EXPECT_EQ(p.points.back().elevation, 3.0);
    EXPECT_EQ(p.segmentK.size(), 10u);
}

// (0,0),(1,2),(1.5,0),(20,3): W = 20, n = 4, step 1. The first pair is exactly one step wide,
// the second half a step: neither gets a point. The last pair gets 2.5, 3.5, ..., 19.5.
TEST(PrepareProfile, APairNoWiderThanTheStepGetsNoPoint) {
    const Profile p =
        prepareProfile(handSurvey({{0, 0}, {1, 2}, {1.5, 0}, {20, 3}}), kLeft, kRight, d90);
    EXPECT_EQ(p.densifyStep, 1.0);
    ASSERT_EQ(p.points.size(), 4u + 18u);
    EXPECT_EQ(p.points[0].station, 0.0);
    EXPECT_EQ(p.points[1].station, 1.0);
    EXPECT_EQ(p.points[2].station, 1.5);
    EXPECT_EQ(p.points[3].station, 2.5);
    EXPECT_EQ(p.points[20].station, 19.5);
    EXPECT_EQ(p.points[21].station, 20.0);
    EXPECT_TRUE(p.points[21].surveyed);
}

// W = 10 and n = 4 or 5, so steps of 0.5 or 0.4 that never land on the station 4.9 of the
// repeated points.
TEST(PrepareProfile, CoincidentPointsAreHeldOnce) {
    struct Row {
        const char* name;
        std::vector<std::pair<double, double>> raw;
        double station;
        std::size_t kept;
    };
    const Row rows[] = {
        {"repeated point", {{0, 2}, {4.9, 0}, {4.9, 0}, {10, 2}}, 4.9, 1},
        {"three coincident points", {{0, 2}, {4.9, 0}, {4.9, 0}, {4.9, 0}, {10, 2}}, 4.9, 1},
        {"elevations 1e-11 apart coincide", {{0, 2}, {4.9, 0}, {4.9, 1e-11}, {10, 2}}, 4.9, 1},
        {"elevations 2e-10 apart do not", {{0, 2}, {4.9, 0}, {4.9, 2e-10}, {10, 2}}, 4.9, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Profile p = prepareProfile(handSurvey(row.raw), kLeft, kRight, d90);
        EXPECT_EQ(countAt(p, row.station), row.kept);
        for (std::size_t i = 0; i + 1 < p.points.size(); ++i) {
            EXPECT_LE(p.points[i].station, p.points[i + 1].station) << "point " << i;
        }
        EXPECT_EQ(p.segmentK.size() + 1, p.points.size());
        EXPECT_EQ(p.length.size() + 1, p.points.size());
    }
}

// A pair with equal stations gets no point and keeps both ends; the step 0.5 (W = 10, n = 4)
// never lands on the wall's station 3.7.
TEST(PrepareProfile, AVerticalWallKeepsBothPoints) {
    const Profile p =
        prepareProfile(handSurvey({{0, 3}, {3.7, 3}, {3.7, 0}, {10, 0}}), kLeft, kRight, d90);
    std::vector<double> wall;
    for (const SectionPoint& point : p.points) {
        if (point.station == 3.7) {
            wall.push_back(point.elevation);
        }
    }
    ASSERT_EQ(wall.size(), 2u);
    EXPECT_EQ(std::fmin(wall[0], wall[1]), 0.0);
    EXPECT_EQ(std::fmax(wall[0], wall[1]), 3.0);
}

// The two roads to the sixth root of 0.064 differ by a few ulp. Every segment of the main
// channel (10 to 30 here) carries that coefficient.
TEST(PrepareProfile, MainChannelRoughnessFromD90) {
    const Profile p =
        prepareProfile(handSurvey({{0, 5}, {10, 1}, {20, 0}, {30, 1}, {40, 5}}, {0, 40, 10, 30}),
                       kLeft, kRight, d90);
    EXPECT_NEAR(p.kMain, kMainOfD90, 1e-12);
    EXPECT_NEAR(p.kMain, 33.4, 0.05);
    ASSERT_FALSE(p.mainSegments.empty());
    for (const std::size_t j : p.mainSegments) {
        EXPECT_EQ(p.segmentK[j], p.kMain) << "segment " << j;
    }
}

// Sums of 5.0 are exact, so the series of 50 is 5, 10, ..., 50; a negative design discharge
// gives an empty series.
TEST(ReleaseDischarges, TenthsOfTheDesignDischarge) {
    const std::vector<double> discharges = releaseDischarges(50.0);
    ASSERT_EQ(discharges.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(discharges[i], 5.0 * static_cast<double>(i + 1)) << "discharge " << i;
    }

    // 0.3 / 10 is not exact; the tenth sum still lies within rounding of 0.3.
    const std::vector<double> small = releaseDischarges(0.3);
    ASSERT_EQ(small.size(), 10u);
    EXPECT_NEAR(small.back(), 0.3, 1e-15);

    EXPECT_TRUE(releaseDischarges(-50.0).empty());
}

// Survey at stations 0, 10, 20, 30, 40 (n = 5, W = 40, step 1.6): interpolated points at
// 10 + 1.6 = 11.6, ..., 20 + 5 * 1.6 = 28.0, 29.6 and so on. Segments are found by the station
// they start at or that they cross.
TEST(PrepareProfile, SegmentRoughnessByZone) {
    struct Row {
        const char* name;
        ZoneStations zones; // leftLimit, rightLimit, mainLeft, mainRight
        double at;          // a station inside the segment, or its first station
        bool startsThere;
        double expected;
        bool inMainChannel;
    };
    const Row rows[] = {
        {"ends exactly at the main channel's left boundary",
         {0, 40, 10, 30},
         9.8,
         false,
         kLeft,
         false},
        {"starts exactly there, ends inside", {0, 40, 10, 30}, 10, true, kMainOfD90, true},
        {"ends exactly at the right boundary", {0, 40, 10, 30}, 29.9, false, kMainOfD90, true},
        {"starts exactly at the right boundary", {0, 40, 10, 30}, 30, true, kRight, false},
        {"crosses the left boundary", {0, 40, 11, 29}, 10, true, kRight, false},
        {"crosses the right boundary", {0, 40, 11, 29}, 28.5, false, kRight, false},
        {"left of the left limit", {5, 35, 10, 30}, 0, true, kLeft, false},
        {"right of the right limit", {5, 35, 10, 30}, 39, false, kRight, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Profile p =
            prepareProfile(handSurvey({{0, 5}, {10, 1}, {20, 0}, {30, 1}, {40, 5}}, row.zones),
                           kLeft, kRight, d90);
        ASSERT_EQ(p.segmentK.size() + 1, p.points.size());
        ASSERT_EQ(p.segmentInMainChannel.size(), p.segmentK.size());
        const std::size_t j = segmentAt(p, row.at, row.startsThere);
        ASSERT_LT(j, p.segmentK.size());
        EXPECT_NEAR(p.segmentK[j], row.expected, 1e-12);
        EXPECT_EQ(p.segmentInMainChannel[j] != 0, row.inMainChannel);
    }
}

// Same survey, channel zone from 10 to 30: a segment flows in the channel zone only when both
// its ends lie strictly inside the limits; one that starts or ends on a limit does not.
TEST(PrepareProfile, ChannelZoneHoldsSegmentsWhollyInsideTheLimits) {
    struct Row {
        const char* name;
        double at;
        bool startsThere;
        bool inChannelZone;
    };
    const Row rows[] = {
        {"ends exactly at the left limit", 9.8, false, false},
        {"starts exactly at the left limit", 10, true, false},
        {"lies inside, from 11.6 to 13.2", 12, false, true},
        {"ends exactly at the right limit", 29.9, false, false},
        {"starts exactly at the right limit", 30, true, false},
        {"left of the left limit", 0, true, false},
    };
    const Profile p =
        prepareProfile(handSurvey({{0, 5}, {10, 1}, {20, 0}, {30, 1}, {40, 5}}, {10, 30, 12, 28}),
                       kLeft, kRight, d90);
    ASSERT_EQ(p.inChannelZone.size(), p.segmentK.size());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t j = segmentAt(p, row.at, row.startsThere);
        ASSERT_LT(j, p.segmentK.size());
        EXPECT_EQ(p.inChannelZone[j] != 0, row.inChannelZone);
    }
}

// The flat arrays of the stage loop hold the same profile: stations and elevations of the
// points, the extents |dx| and |dz|, the bed length sqrt(dx^2 + dz^2) and the power 1.5 of the
// coefficient of each segment, and the main-channel segments in ascending order.
TEST(PrepareProfile, StageArraysFollowThePoints) {
    const Profile p =
        prepareProfile(handSurvey({{0, 5}, {10, 1}, {20, 0}, {30, 1}, {40, 5}}, {5, 35, 10, 30}),
                       kLeft, kRight, d90);
    const std::size_t n = p.points.size();
    ASSERT_EQ(p.x.size(), n);
    ASSERT_EQ(p.z.size(), n);
    ASSERT_EQ(p.dx.size(), n - 1);
    ASSERT_EQ(p.dz.size(), n - 1);
    ASSERT_EQ(p.length.size(), n - 1);
    ASSERT_EQ(p.k15.size(), n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(p.x[i], p.points[i].station) << "point " << i;
        EXPECT_EQ(p.z[i], p.points[i].elevation) << "point " << i;
    }
    std::vector<std::size_t> main;
    for (std::size_t j = 0; j + 1 < n; ++j) {
        SCOPED_TRACE("segment " + std::to_string(j));
        const double dx = p.points[j + 1].station - p.points[j].station;
        const double dz = p.points[j + 1].elevation - p.points[j].elevation;
        EXPECT_EQ(p.dx[j], std::fabs(dx));
        EXPECT_EQ(p.dz[j], std::fabs(dz));
        EXPECT_NEAR(p.length[j], std::hypot(dx, dz), 1e-15 * std::hypot(dx, dz));
        EXPECT_NEAR(p.k15[j], p.segmentK[j] * std::sqrt(p.segmentK[j]), 1e-13 * p.k15[j]);
        if (p.segmentInMainChannel[j] != 0) {
            main.push_back(j);
        }
    }
    // From 10 to 30 at a step of 1.6, with 11.6 the first point past 10: 14 segments.
    EXPECT_EQ(main.size(), 14u);
    EXPECT_EQ(p.mainSegments, main);
}

// Two pools of elevation 0 at stations 1 and 3 split by a hump: the walks of the rating curve
// start from the last of equally low points.
TEST(PrepareProfile, OfEquallyLowPointsTheLastStartsTheWalks) {
    const Profile p =
        prepareProfile(handSurvey({{0, 3}, {1, 0}, {2, 1}, {3, 0}, {4, 3}}), kLeft, kRight, d90);
    ASSERT_LT(p.lowestPoint, p.points.size());
    EXPECT_EQ(p.points[p.lowestPoint].station, 3.0);
    EXPECT_EQ(p.points[p.lowestPoint].elevation, 0.0);
    EXPECT_EQ(p.lowestElevation, 0.0);
    EXPECT_EQ(p.topLevel, 8.0);
}

// Another main-channel coefficient changes every main-channel segment and kMain, and nothing
// else: 50^1.5 = 50 sqrt(50) = 353.553...
TEST(WithMainChannelK, ReplacesTheMainChannelCoefficientOnly) {
    const Profile p =
        prepareProfile(handSurvey({{0, 5}, {10, 1}, {20, 0}, {30, 1}, {40, 5}}, {5, 35, 10, 30}),
                       kLeft, kRight, d90);
    const Profile q = withMainChannelK(p, 50.0);
    EXPECT_EQ(q.kMain, 50.0);
    EXPECT_EQ(p.kMain, kMainOfD90);
    ASSERT_EQ(q.segmentK.size(), p.segmentK.size());
    ASSERT_FALSE(q.mainSegments.empty());
    for (std::size_t j = 0; j < q.segmentK.size(); ++j) {
        SCOPED_TRACE("segment " + std::to_string(j));
        if (p.segmentInMainChannel[j] != 0) {
            EXPECT_EQ(q.segmentK[j], 50.0);
            EXPECT_NEAR(q.k15[j], 50.0 * std::sqrt(50.0), 1e-12);
        } else {
            EXPECT_EQ(q.segmentK[j], p.segmentK[j]);
            EXPECT_EQ(q.k15[j], p.k15[j]);
        }
    }
    EXPECT_EQ(q.points.size(), p.points.size());
    EXPECT_EQ(q.mainSegments, p.mainSegments);
}

// A square wave of 1,500 vertical walls, two surveyed points at each whole station, each wall
// surveyed top first at even stations and bottom first at odd ones: every wall keeps the file's
// order and no interpolated point comes between its two points.
TEST(PrepareProfile, VerticalWallsKeepTheSurveyOrder) {
    std::vector<std::pair<double, double>> points;
    const int stations = 1500;
    for (int k = 0; k < stations; ++k) {
        const double x = k;
        const bool topFirst = k % 2 == 0;
        points.emplace_back(x, topFirst ? 2.0 : 0.0);
        points.emplace_back(x, topFirst ? 0.0 : 2.0);
    }
    const Profile p =
        prepareProfile(handSurvey(points, {-1, stations, 0, stations - 1}), kLeft, kRight, d90);

    // Position of each surveyed point in the prepared profile, by its line in the survey.
    std::vector<std::size_t> position(points.size(), p.points.size());
    for (std::size_t i = 0; i < p.points.size(); ++i) {
        if (p.points[i].surveyed) {
            position.at(static_cast<std::size_t>(p.points[i].sequence)) = i;
        }
    }
    for (std::size_t i = 0; i < points.size(); i += 2) {
        SCOPED_TRACE("station " + std::to_string(i / 2));
        ASSERT_LT(position[i], p.points.size());
        EXPECT_EQ(position[i + 1], position[i] + 1);
    }
}

} // namespace
} // namespace tallorn
