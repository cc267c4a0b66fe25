// The ground along lines cut from rasters that GDAL writes here: a plane and a trapezoid channel
// in a V-shaped valley, against their closed forms; a line given in geographic coordinates;
// nodata cells; the raster's edge; a vertical unit of feet.

#include "io/terrain/dem.hpp"
#include "tests/support/dem_files.hpp"
#include "util/error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace tallorn {
namespace {

using testing::DemGrid;
using ::testing::HasSubstr;
using testing::TempFolder;

constexpr double left0 = 600000.0;
constexpr double top0 = 4800100.0;

double plane(double x, double y) {
    return 1200.0 + 0.013 * (x - left0) - 0.021 * (y - 4800000.0);
}

// The valley runs north; across it (x) a channel 4 m wide at the bed (100 m), banks of 1 on 1 up
// to 102 m, then the valley sides rising 0.2 m per m; the valley falls 1 m per km northwards.
// Every break of slope lies on a cell centre, so bilinear interpolation gives the form exactly.
double valley(double x, double y) {
    const double across = std::fabs(x - (left0 + 50.5));
    double z = 100.0;
    if (across > 4.0) {
        z = 102.0 + 0.2 * (across - 4.0);
    } else if (across > 2.0) {
        z = 100.0 + (across - 2.0);
    }
    return z - 0.001 * (y - 4800000.0);
}

DemGrid gridOf(double (*ground)(double, double)) {
    DemGrid s;
    s.width = 100;
    s.height = 100;
    s.left = left0;
    s.top = top0;
    s.ground = ground;
    return s;
}

// The point at `station` along the polyline, by its own segment lengths.
MapPoint pointAt(const std::vector<MapPoint>& line, double station) {
    double start = 0.0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const double length = std::hypot(line[i + 1].x - line[i].x, line[i + 1].y - line[i].y);
        if (station <= start + length || i + 2 == line.size()) {
            const double t = (station - start) / length;
            return {line[i].x + t * (line[i + 1].x - line[i].x),
                    line[i].y + t * (line[i + 1].y - line[i].y)};
        }
        start += length;
    }
    return line.front();
}

struct FormCase {
    const char* name;
    double (*ground)(double, double);
    std::vector<MapPoint> line;
    double spacing;
};

class ClosedForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(ClosedForm, ProfileEqualsTheFormAtEveryStation) {
    const FormCase& c = GetParam();
    const TempFolder folder;
    testing::writeDem(folder / "dem.tif", gridOf(c.ground));
    const Dem dem(folder / "dem.tif");
    EXPECT_EQ(dem.cellSize(), 1.0);
    const std::vector<GroundSample> samples = dem.along(c.line, c.spacing);
    double length = 0.0;
    std::vector<double> vertexStations{0.0};
    for (std::size_t i = 1; i < c.line.size(); ++i) {
        length += std::hypot(c.line[i].x - c.line[i - 1].x, c.line[i].y - c.line[i - 1].y);
        vertexStations.push_back(length);
    }
    // Every spacing up to the length, and every vertex.
    std::vector<double> expected;
    for (int k = 0; k * c.spacing <= length; ++k) {
        expected.push_back(k * c.spacing);
    }
    for (const double v : vertexStations) {
        if (std::none_of(expected.begin(), expected.end(),
                         [v](double s) { return std::fabs(s - v) < 1e-9; })) {
            expected.push_back(v);
        }
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(samples.size(), expected.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_NEAR(samples[i].station, expected[i], 1e-9) << i;
        const MapPoint p = pointAt(c.line, samples[i].station);
        ASSERT_TRUE(samples[i].ground) << samples[i].station;
        EXPECT_NEAR(samples[i].elevation, c.ground(p.x, p.y), 1e-9) << samples[i].station;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rasters, ClosedForm,
    ::testing::Values(
        FormCase{"plane_polyline",
                 plane,
                 {{left0 + 10.2, 4800050.3}, {left0 + 60.7, 4800021.9}, {left0 + 88.1, 4800080.4}},
                 0.75},
        FormCase{
            "valley_oblique", valley, {{left0 + 20.3, 4800040.7}, {left0 + 80.9, 4800060.2}}, 0.7},
        FormCase{"valley_at_cell_size",
                 valley,
                 {{left0 + 5.5, 4800030.5}, {left0 + 95.5, 4800030.5}},
                 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reprojection, GeographicLineGivesTheProfileOfTheProjectedLine) {
    const TempFolder folder;
    testing::writeDem(folder / "dem.tif", gridOf(valley));
    const Dem dem(folder / "dem.tif");
    const std::vector<MapPoint> utm{
        {left0 + 20.3, 4800040.7}, {left0 + 50.1, 4800070.2}, {left0 + 80.9, 4800060.2}};
    // The same vertices in longitude and latitude, transformed here with GDAL's own classes.
    OGRSpatialReference from;
    from.importFromEPSG(32611);
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRSpatialReference to;
    to.importFromEPSG(4326);
    to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&from, &to));
    std::vector<MapPoint> geographic = utm;
    for (MapPoint& p : geographic) {
        ASSERT_TRUE(t->Transform(1, &p.x, &p.y));
    }
    // Longitude first (x, y whatever the system's axis order): 600 km east lies east of the
    // zone's central meridian, 117 degrees west.
    ASSERT_GT(geographic[0].x, -116.0);
    ASSERT_LT(geographic[0].x, -115.5);
    ASSERT_GT(geographic[0].y, 43.0);
    ASSERT_LT(geographic[0].y, 44.0);
    const std::vector<MapPoint> back = dem.toRaster(geographic, "EPSG:4326", "--line");
    const std::vector<GroundSample> a = dem.along(utm, 0.5);
    const std::vector<GroundSample> b = dem.along(back, 0.5);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].station, b[i].station, 1e-6);
        EXPECT_NEAR(a[i].elevation, b[i].elevation, 1e-6);
    }
}

// A line along the centres of row 50, from column 10 to column 60, every metre: each point
// stands on one cell.
std::vector<GroundSample> alongRow(const std::vector<std::pair<int, int>>& nodata,
                                   const std::string& unit = "", int epsg = 32611) {
    const TempFolder folder;
    DemGrid grid = gridOf(plane);
    grid.nodataCells = nodata;
    grid.unit = unit;
    grid.epsg = epsg;
    testing::writeDem(folder / "dem.tif", grid);
    const Dem dem(folder / "dem.tif");
    const double y = testing::cellY(grid, 50);
    return dem.along({{testing::cellX(grid, 10), y}, {testing::cellX(grid, 60), y}}, 1.0);
}

TEST(Nodata, OneCellIsBridgedAndCounted) {
    const GroundProfile p = groundProfile(alongRow({{30, 50}}), "dem.tif");
    EXPECT_EQ(p.leftOut, std::vector<double>{20.0});
    EXPECT_EQ(p.stations.size(), 50U);
}

TEST(Nodata, ThreeCellsAreRefusedWithTheirStations) {
    try {
        groundProfile(alongRow({{30, 50}, {31, 50}, {32, 50}}), "dem.tif");
        FAIL() << "accepted";
    } catch (const Failure& f) {
        EXPECT_THAT(f.message(), HasSubstr("stations 20 to 22 m"));
    }
}

TEST(Nodata, ACellBesideTheLineWeighsNothing) {
    // Row 51 lies half a cell off the line through the centres of row 50: weight zero.
    const GroundProfile p = groundProfile(alongRow({{30, 51}}), "dem.tif");
    EXPECT_TRUE(p.leftOut.empty());
}

TEST(Edge, ALinePartlyOutsideIsRefusedWithTheStationsOutside) {
    const TempFolder folder;
    testing::writeDem(folder / "dem.tif", gridOf(plane));
    const Dem dem(folder / "dem.tif");
    // From x = 90.5 to 110.5 m of the raster's 100: the last centre lies at 99.5 m.
    const auto samples = dem.along({{left0 + 90.5, 4800050.5}, {left0 + 110.5, 4800050.5}}, 1.0);
    try {
        groundProfile(samples, "dem.tif");
        FAIL() << "accepted";
    } catch (const Failure& f) {
        EXPECT_THAT(f.message(), HasSubstr("stations 10 to 20 m"));
    }
}

TEST(VerticalUnit, FeetAreConvertedToMetres) {
    const std::vector<GroundSample> feet = alongRow({}, "ft");
    const std::vector<GroundSample> metres = alongRow({});
    ASSERT_EQ(feet.size(), metres.size());
    for (std::size_t i = 0; i < feet.size(); ++i) {
        EXPECT_DOUBLE_EQ(feet[i].elevation, metres[i].elevation * 0.3048);
    }
}

TEST(CoordinateSystem, ARasterWithoutOneIsUsedAsItIs) {
    const TempFolder folder;
    DemGrid grid = gridOf(plane);
    grid.epsg = 0;
    testing::writeDem(folder / "dem.tif", grid);
    const Dem dem(folder / "dem.tif");
    EXPECT_FALSE(dem.hasCoordinateSystem());
    EXPECT_NEAR(dem.at(left0 + 20.0, 4800050.0).elevation, plane(left0 + 20.0, 4800050.0), 1e-9);
    EXPECT_THROW(dem.toRaster({{1, 2}}, "EPSG:4326", "--line"), Failure);
}

TEST(Open, AMissingFileIsNamed) {
    try {
        const Dem dem("/nonexistent/dem.tif");
        FAIL() << "opened";
    } catch (const Failure& f) {
        EXPECT_EQ(f.kind(), FailureKind::cannotOpen);
        EXPECT_THAT(f.message(), HasSubstr("/nonexistent/dem.tif"));
    }
}

} // namespace
} // namespace tallorn
