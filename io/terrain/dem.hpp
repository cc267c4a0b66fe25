#pragma once

// A terrain model read through GDAL: the ground elevation at any point of the map by bilinear
// interpolation between cell centres, and the ground along a line of the map.

#include "core/geometry/terrain.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tallorn {

// A raster of ground elevations opened with GDAL (GeoTIFF or any format GDAL reads), its first
// band. Only the blocks under the points asked for are read.
class Dem {
public:
    // Opens `path`; throws Failure (cannotOpen) naming the file and GDAL's reason.
    explicit Dem(const std::string& path);
    ~Dem();
    Dem(const Dem&) = delete;
    Dem& operator=(const Dem&) = delete;

    const std::string& path() const { return path_; }
    bool hasCoordinateSystem() const;
    // The system's name as GDAL gives it ("WGS 84 / UTM zone 11N"), or "none".
    std::string coordinateSystemName() const;
    // The horizontal cell size in m (the smaller of the two sides).
    double cellSize() const;
    // The vertical unit as written in the raster ("m", "ft", "US survey foot"; "m" when none is
    // written) and the factor that makes it metres.
    const std::string& verticalUnit() const { return verticalUnit_; }
    double verticalFactor() const { return verticalFactor_; }
    // Map distances of the raster's system in m per unit.
    double horizontalFactor() const { return horizontalFactor_; }

    // Points given in `crs` (any text GDAL's SetFromUserInput takes; empty: the raster's own
    // system), x then y whatever the system's axis order, into the raster's system. Throws
    // Failure (rejectedInput) naming `what` when the system is unknown or a point cannot be
    // transformed.
    std::vector<MapPoint> toRaster(const std::vector<MapPoint>& points, const std::string& crs,
                                   const std::string& what) const;

    // The ground at a point of the raster's system: bilinear between the centres of the cells
    // around it, the cells of non-zero weight only.
    GroundSample at(double x, double y) const;

    // The ground along the polyline `vertices` (raster's system), straight between them, at
    // every `spacing` m of station and at every vertex.
    std::vector<GroundSample> along(const std::vector<MapPoint>& vertices, double spacing) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
    std::string verticalUnit_ = "m";
    double verticalFactor_ = 1.0;
    double horizontalFactor_ = 1.0;
};

} // namespace tallorn
