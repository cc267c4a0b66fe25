// The ground of a cut line and the extension of a survey over the ground beyond its ends, on
// ground given by closed forms: no raster needed.

#include "core/geometry/terrain.hpp"
#include "util/error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace tallorn {
namespace {

using ::testing::HasSubstr;

std::vector<GroundSample> samplesOf(const std::string& pattern) {
    // 'g' ground, 'n' nodata, 'o' outside the raster; station i, elevation 10 + i.
    std::vector<GroundSample> samples;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        GroundSample s;
        s.station = static_cast<double>(i);
        s.elevation = 10.0 + static_cast<double>(i);
        s.inside = pattern[i] != 'o';
        s.ground = pattern[i] == 'g';
        samples.push_back(s);
    }
    return samples;
}

struct ProfileCase {
    const char* name;
    const char* pattern;
    std::vector<double> leftOut; // when accepted
    const char* refusal;         // empty when accepted
};

class GroundProfileTable : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(GroundProfileTable, BridgesShortGapsAndRefusesTheRest) {
    const ProfileCase& c = GetParam();
    const std::vector<GroundSample> samples = samplesOf(c.pattern);
    if (*c.refusal != '\0') {
        try {
            groundProfile(samples, "dem.tif");
            FAIL() << "accepted";
        } catch (const Failure& f) {
            EXPECT_EQ(f.kind(), FailureKind::rejectedInput);
            EXPECT_THAT(f.message(), HasSubstr(c.refusal));
        }
        return;
    }
    const GroundProfile p = groundProfile(samples, "dem.tif");
    EXPECT_EQ(p.leftOut, c.leftOut);
    ASSERT_EQ(p.stations.size() + c.leftOut.size(), samples.size());
    for (std::size_t i = 0; i < p.stations.size(); ++i) {
        EXPECT_EQ(p.elevations[i], 10.0 + p.stations[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroundProfileTable,
    ::testing::Values(ProfileCase{"all_ground", "gggg", {}, ""},
                      ProfileCase{"one_bridged", "ggngg", {2.0}, ""},
                      ProfileCase{"two_bridged", "ggnngg", {2.0, 3.0}, ""},
                      ProfileCase{"two_gaps", "gngng", {1.0, 3.0}, ""},
                      ProfileCase{"three_refused", "ggnnngg", {}, "stations 2 to 4 m"},
                      ProfileCase{"nodata_at_end", "gggn", {}, "ends on nodata cells"},
                      ProfileCase{"outside",
                                  "ggooog",
                                  {},
                                  "leaves the raster (or comes within half a cell of "
                                  "its edge) at the stations 2 to 4 m"},
                      ProfileCase{"outside_twice", "oggo", {}, "stations 0 m, 3 m"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerrainSurvey, LabelsRemarksAndZonesAroundTheDeepestPoint) {
    GroundProfile p;
    p.stations = {0, 1, 2, 3, 4, 5, 6};
    p.elevations = {10, 8, 5, 4, 5, 8, 12};
    const Survey s = terrainSurvey(p);
    ASSERT_EQ(s.points.size(), 7U);
    EXPECT_EQ(s.labels.front(), "T1");
    EXPECT_EQ(s.labels.back(), "T7");
    EXPECT_EQ(s.remarks.at(3), "terrain");
    // A quarter of the way from the deepest point (4 m) up to the lower end (10 m) is 5.5 m: the
    // main channel runs from the first points at or above it, stations 1 and 5.
    EXPECT_EQ(s.zones.leftLimit, 0.0);
    EXPECT_EQ(s.zones.rightLimit, 6.0);
    EXPECT_EQ(s.zones.mainLeft, 1.0);
    EXPECT_EQ(s.zones.mainRight, 5.0);
}

Survey surveyOf(std::vector<double> stations, std::vector<double> elevations) {
    Survey s;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        SectionPoint p;
        p.station = stations[i];
        p.elevation = elevations[i];
        s.points.push_back(p);
        s.remarks.emplace_back(i == 0 ? "terrain" : "");
    }
    return s;
}

TEST(SurveyEnds, LeaveOutTerrainPoints) {
    // The first point is terrain: the surveyed ends are stations 0 and 10.
    const SurveyEnds e = surveyEnds(surveyOf({-5, 0, 4, 10}, {9, 2, -1, 3}));
    EXPECT_EQ(e.leftStation, 0.0);
    EXPECT_EQ(e.leftElevation, 2.0);
    EXPECT_EQ(e.rightStation, 10.0);
    EXPECT_EQ(e.rightElevation, 3.0);
    EXPECT_EQ(e.highest, 3.0);
    EXPECT_EQ(e.lowest, -1.0);
    EXPECT_EQ(e.lowerEnd(), 2.0);
}

TEST(CheckMapWidth, WarnsAboveOnePercentAndRefusesAboveTen) {
    const SurveyEnds e = surveyEnds(surveyOf({-5, 0, 4, 10}, {9, 2, -1, 3}));
    EXPECT_EQ(checkMapWidth(e, 10.05), "");
    EXPECT_THAT(checkMapWidth(e, 10.5), HasSubstr("by 5 %"));
    EXPECT_THROW(checkMapWidth(e, 11.5), Failure);
    EXPECT_THROW(checkMapWidth(e, 8.5), Failure);
}

// Ground rising 0.5 m per m away from each end, from 1.8 m at both ends (the survey's ends at
// 2 m: a shift of 0.2 m), inside the raster up to `edge` m from each end.
GroundBeyond rising(double edge) {
    return [edge](double d) {
        GroundSample s;
        s.inside = d <= edge;
        s.ground = s.inside;
        s.elevation = 1.8 + 0.5 * d;
        return s;
    };
}

TEST(ExtendBeyondEnds, ShiftsAndStopsWhereTheGroundReachesTheTarget) {
    const SurveyEnds e = surveyEnds(surveyOf({-1, 0, 5, 10}, {0, 2, 0, 2}));
    // To 4 m: the shifted ground 2 + 0.5 d reaches it at d = 4; every 1.5 m: d = 1.5, 3, 4.5.
    const Extension x = extendBeyondEnds(e, rising(100), rising(100), 1.5, 4.0, "dem.tif");
    EXPECT_EQ(x.shift, 0.2);
    EXPECT_TRUE(x.warnings.empty());
    EXPECT_EQ(x.left.stations, (std::vector<double>{-4.5, -3.0, -1.5}));
    EXPECT_EQ(x.right.stations, (std::vector<double>{11.5, 13.0, 14.5}));
    for (std::size_t i = 0; i < 3; ++i) {
        const double d = 1.5 * static_cast<double>(3 - i);
        EXPECT_EQ(x.left.elevations[i], 1.8 + 0.5 * d + 0.2);
    }
}

TEST(ExtendBeyondEnds, WarnsAtTheEdgeAndOfALargeShift) {
    const SurveyEnds e = surveyEnds(surveyOf({-1, 0, 5, 10}, {0, 2.5, 0, 2.5}));
    const Extension x = extendBeyondEnds(e, rising(2.0), rising(100), 1.0, 10.0, "dem.tif");
    EXPECT_EQ(x.shift, 0.7);
    EXPECT_TRUE(x.left.reachedEdge);
    EXPECT_EQ(x.left.stations, (std::vector<double>{-2.0, -1.0}));
    EXPECT_FALSE(x.right.reachedEdge);
    ASSERT_EQ(x.warnings.size(), 2U);
    EXPECT_THAT(x.warnings[0], HasSubstr("shifted by 0.7 m"));
    EXPECT_THAT(x.warnings[1], HasSubstr("on the left stops at the raster's edge"));
}

// Nodata at 2 m beyond the right end is left out and counted; a run of three from 5 m on ends
// the side there, as the raster's edge would.
TEST(ExtendBeyondEnds, BridgesShortGapsAndStopsAtLongOnes) {
    const SurveyEnds e = surveyEnds(surveyOf({-1, 0, 5, 10}, {0, 2, 0, 2}));
    const GroundBeyond holes = [](double d) {
        GroundSample s;
        s.ground = !(d == 2.0 || (d >= 5.0 && d <= 7.0));
        s.elevation = 1.8 + 0.5 * d;
        return s;
    };
    const Extension x = extendBeyondEnds(e, rising(100), holes, 1.0, 10.0, "dem.tif");
    EXPECT_EQ(x.right.stations, (std::vector<double>{11.0, 13.0, 14.0}));
    EXPECT_EQ(x.right.bridged, 1U);
    EXPECT_TRUE(x.right.reachedEdge);
    EXPECT_FALSE(x.left.reachedEdge);
}

TEST(ExtendBeyondEnds, RefusesAShiftAboveTwoMetres) {
    const SurveyEnds e = surveyEnds(surveyOf({-1, 0, 5, 10}, {0, 4.0, 0, 4.0}));
    EXPECT_THROW(extendBeyondEnds(e, rising(10), rising(10), 1.0, 10.0, "dem.tif"), Failure);
}

} // namespace
} // namespace tallorn
