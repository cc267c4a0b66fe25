#include "core/geometry/cross_section.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tallorn {
namespace {

// A survey as the reader leaves it: file order, numbered from 0, tagged "original".
void survey(CrossSection& s, const std::vector<std::pair<double, double>>& stationElevation) {
    std::int32_t i = 0;
    for (const auto& [station, elevation] : stationElevation) {
        SectionPoint p;
        p.station = station;
        p.elevation = elevation;
        p.index1 = i;
        p.index2 = i;
        p.tag = "original";
        s.rawPoints.push_back(p);
        ++i;
    }
}

std::size_t countAt(const CrossSection& s, double station) {
    std::size_t n = 0;
    for (const SectionPoint& p : s.points) {
        n += p.station == station ? 1 : 0;
    }
    return n;
}

const double d90 = 0.064;
const double designQ = 50.0;

// (0,5),(10,3): W = 10, n = 2, so the step is 10 / 2 / 5 = 1; the points fall on the line
// z = 5 - 0.2 x at x = 1..10, and the one at 10 coincides with the surveyed end point.
TEST(PrepareSection, TwoPointsAreDensifiedEveryMetre) {
    CrossSection s(noFile);
    survey(s, {{0, 5}, {10, 3}});
    s.prepareSection(d90, designQ);
    EXPECT_EQ(s.densifyStep, 1.0);
    EXPECT_EQ(s.lowestElevation, 3.0);
    EXPECT_EQ(s.topLevel, 10.0);
    ASSERT_EQ(s.points.size(), 11u);
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        const SectionPoint& p = s.points[i];
        EXPECT_EQ(p.station, static_cast<double>(i)); // sums of 1.0 are exact
        // Line through the two surveyed points; the rounding of x/10*(-2)+5 is below 1e-14.
        EXPECT_NEAR(p.elevation, 5.0 - 0.2 * static_cast<double>(i), 1e-14);
        EXPECT_EQ(p.index1, p.index2);
        if (i >= 1 && i <= 9) {
            EXPECT_EQ(p.tag, "interpolated");
            EXPECT_EQ(p.index1, static_cast<std::int32_t>(i) + 1); // numbering goes on after 0, 1
        }
    }
    EXPECT_EQ(s.points.front().tag, "original");
    EXPECT_EQ(s.points.back().elevation, 3.0);
    EXPECT_EQ(s.segmentK.size(), 10u);
    ASSERT_EQ(s.rawPoints.size(), 2u); // the survey stays as read
    EXPECT_EQ(s.rawPoints[1].station, 10.0);
}

// (0,0),(1,2),(1.5,0),(20,3): W = 20, n = 4, step 1. The first pair is exactly one step wide,
// the second half a step: neither gets a point. The last pair gets 2.5, 3.5, ..., 19.5.
TEST(PrepareSection, APairNoWiderThanTheStepGetsNoPoint) {
    CrossSection s(noFile);
    survey(s, {{0, 0}, {1, 2}, {1.5, 0}, {20, 3}});
    s.prepareSection(d90, designQ);
    EXPECT_EQ(s.densifyStep, 1.0);
    ASSERT_EQ(s.points.size(), 4u + 18u);
    EXPECT_EQ(s.points[0].station, 0.0);
    EXPECT_EQ(s.points[1].station, 1.0);
    EXPECT_EQ(s.points[2].station, 1.5);
    EXPECT_EQ(s.points[3].station, 2.5);
    EXPECT_EQ(s.points[20].station, 19.5);
    EXPECT_EQ(s.points[21].station, 20.0);
    EXPECT_EQ(s.points[21].tag, "original");
}

// W = 10 and n = 4 or 5, so steps of 0.5 or 0.4 that never land on the station 4.9 of the
// repeated points.
TEST(PrepareSection, CoincidentPointsAreHeldOnce) {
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
        CrossSection s(noFile);
        survey(s, row.raw);
        s.prepareSection(d90, designQ);
        EXPECT_EQ(countAt(s, row.station), row.kept);
        for (std::size_t i = 0; i + 1 < s.points.size(); ++i) {
            EXPECT_LE(s.points[i].station, s.points[i + 1].station) << "point " << i;
        }
        EXPECT_EQ(s.segmentK.size() + 1, s.points.size());
    }
}

// A pair with equal stations gets no point and keeps both ends; the step 0.5 (W = 10, n = 4)
// never lands on the wall's station 3.7.
TEST(PrepareSection, AVerticalWallKeepsBothPoints) {
    CrossSection s(noFile);
    survey(s, {{0, 3}, {3.7, 3}, {3.7, 0}, {10, 0}});
    s.prepareSection(d90, designQ);
    std::vector<double> wall;
    for (const SectionPoint& p : s.points) {
        if (p.station == 3.7) {
            wall.push_back(p.elevation);
        }
    }
    ASSERT_EQ(wall.size(), 2u);
    EXPECT_EQ(std::fmin(wall[0], wall[1]), 0.0);
    EXPECT_EQ(std::fmax(wall[0], wall[1]), 3.0);
}

// 0.064 = 0.4^3, so 0.064^(1/6) = sqrt(0.4) and kMain = 21.1 / sqrt(0.4) = 33.36...; the two
// roads to the sixth root differ by a few ulp.
TEST(PrepareSection, MainChannelRoughnessFromD90) {
    CrossSection s(noFile);
    survey(s, {{0, 5}, {10, 3}});
    s.prepareSection(d90, designQ);
    EXPECT_NEAR(s.kMain, 21.1 / std::sqrt(0.4), 1e-12);
    EXPECT_NEAR(s.kMain, 33.4, 0.05);
}

// Sums of 5.0 are exact, so the series of 50 is 5, 10, ..., 50; a negative design discharge
// gives an empty series.
TEST(PrepareSection, DischargeSeries) {
    CrossSection s(noFile);
    survey(s, {{0, 5}, {10, 3}});
    s.prepareSection(d90, designQ);
    ASSERT_EQ(s.discharges.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(s.discharges[i], 5.0 * static_cast<double>(i + 1)) << "discharge " << i;
    }

    // 0.3 / 10 is not exact; the tenth sum still lies within rounding of 0.3.
    CrossSection t(noFile);
    survey(t, {{0, 5}, {10, 3}});
    t.prepareSection(d90, 0.3);
    ASSERT_EQ(t.discharges.size(), 10u);
    EXPECT_NEAR(t.discharges.back(), 0.3, 1e-15);

    CrossSection n(noFile);
    survey(n, {{0, 5}, {10, 3}});
    n.prepareSection(d90, -50.0);
    EXPECT_TRUE(n.discharges.empty());
}

// Survey at stations 0, 10, 20, 30, 40 (n = 5, W = 40, step 1.6): interpolated points at
// 10 + 1.6 = 11.6, ..., 20 + 5 * 1.6 = 28.0, 29.6 and so on. Segments are found by the station
// they start at or that they cross.
TEST(PrepareSection, SegmentRoughnessByZone) {
    const double kLeft = 20;
    const double kRight = 40;
    const double kMain = 21.1 / std::sqrt(0.4); // d90 = 0.064, see above
    struct Row {
        const char* name;
        double leftLimit, rightLimit, mainLeft, mainRight;
        double at; // a station inside the segment, or its first station
        bool startsThere;
        double expected;
    };
    const Row rows[] = {
        {"ends exactly at the main channel's left boundary", 0, 40, 10, 30, 9.8, false, kLeft},
        {"starts exactly there, ends inside", 0, 40, 10, 30, 10, true, kMain},
        {"ends exactly at the right boundary", 0, 40, 10, 30, 29.9, false, kMain},
        {"starts exactly at the right boundary", 0, 40, 10, 30, 30, true, kRight},
        {"crosses the left boundary", 0, 40, 11, 29, 10, true, kRight},
        {"crosses the right boundary", 0, 40, 11, 29, 28.5, false, kRight},
        {"left of the left limit", 5, 35, 10, 30, 0, true, kLeft},
        {"right of the right limit", 5, 35, 10, 30, 39, false, kRight},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CrossSection s(noFile);
        survey(s, {{0, 5}, {10, 1}, {20, 0}, {30, 1}, {40, 5}});
        s.kLeft = kLeft;
        s.kRight = kRight;
        s.leftLimitStation = row.leftLimit;
        s.rightLimitStation = row.rightLimit;
        s.mainLeftStation = row.mainLeft;
        s.mainRightStation = row.mainRight;
        s.prepareSection(d90, designQ);
        ASSERT_EQ(s.segmentK.size() + 1, s.points.size());
        std::size_t j = s.points.size();
        for (std::size_t i = 0; i + 1 < s.points.size(); ++i) {
            const double a = s.points[i].station;
            const double b = s.points[i + 1].station;
            if (row.startsThere ? a == row.at : (a < row.at && row.at < b)) {
                j = i;
            }
        }
        ASSERT_LT(j, s.segmentK.size());
        EXPECT_NEAR(s.segmentK[j], row.expected, 1e-12);
    }
}

// A square wave of 1,500 vertical walls, two surveyed points at each whole station, each wall
// surveyed top first at even stations and bottom first at odd ones: every wall keeps the file's
// order and no interpolated point comes between its two points.
TEST(PrepareSection, VerticalWallsKeepTheSurveyOrder) {
    CrossSection s(noFile);
    std::vector<std::pair<double, double>> points;
    const int stations = 1500;
    for (int k = 0; k < stations; ++k) {
        const double x = k;
        const bool topFirst = k % 2 == 0;
        points.emplace_back(x, topFirst ? 2.0 : 0.0);
        points.emplace_back(x, topFirst ? 0.0 : 2.0);
    }
    survey(s, points);
    s.leftLimitStation = -1;
    s.rightLimitStation = stations;
    s.mainLeftStation = 0;
    s.mainRightStation = stations - 1;
    s.prepareSection(d90, designQ);

    // Position of each surveyed point in the prepared profile, by its line in the survey.
    std::vector<std::size_t> position(points.size(), s.points.size());
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        if (s.points[i].tag == "original") {
            position.at(static_cast<std::size_t>(s.points[i].index1)) = i;
        }
    }
    for (std::size_t i = 0; i < points.size(); i += 2) {
        SCOPED_TRACE("station " + std::to_string(i / 2));
        ASSERT_LT(position[i], s.points.size());
        EXPECT_EQ(position[i + 1], position[i] + 1);
    }
}

} // namespace
} // namespace tallorn
