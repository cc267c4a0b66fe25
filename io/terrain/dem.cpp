/*
 * Turns a raster opened with GDAL into ground elevations in metres. Opening it reads the
 * geotransform and its inverse, the nodata value, the band's scale and offset, and the units,
 * which the later calls only read. Points in another coordinate system go through toRaster first;
 * along then walks the polyline and asks at for each station, and at maps the point to cells and
 * interpolates between them. Coordinates stay in the raster's own units throughout, while
 * stations, spacing and cell size are in metres, with horizontalFactor_ between the two.
 */
#include "io/terrain/dem.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tallorn {

namespace {

// GDAL's drivers are registered once per process; its messages become the text of a Failure
// rather than lines on standard error.
void startGdal() {
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        CPLSetErrorHandler(CPLQuietErrorHandler);
    });
}

// GDAL keeps the last message until it is reset, so a caller runs CPLErrorReset before the GDAL
// call it reports on; otherwise the text could belong to an earlier failure.
std::string gdalReason() {
    const char* message = CPLGetLastErrorMsg();
    return message != nullptr && *message != '\0' ? std::string(message) : "GDAL gives no reason";
}

// Metres per vertical unit of the raster, as its band names the unit.
bool verticalFactorOf(const std::string& unit, double& factor) {
    std::string u;
    for (const char c : unit) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold in a unit name outside ASCII.
        u += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // A band that names no unit counts as metres. An unknown unit leaves factor untouched and
    // returns false, which the constructor turns into a refusal.
    if (u.empty() || u == "m" || u == "metre" || u == "meter" || u == "metres" || u == "meters") {
        factor = 1.0;
        return true;
    }
    if (u == "ft" || u == "foot" || u == "feet" || u == "international foot") {
        factor = 0.3048;
        return true;
    }
    if (u == "us survey foot" || u == "ftus" || u == "us-ft" || u == "us_survey_foot") {
        // The survey foot is about two millionths longer than the international one, which comes
        // to some 6 mm at 10,000 ft.
        factor = 1200.0 / 3937.0;
        return true;
    }
    return false;
}

} // namespace

// The GDAL state behind a Dem, kept here so that dem.hpp needs no GDAL header. The band belongs to
// the dataset and is never closed by itself. transform takes pixel coordinates to map coordinates,
// and inverse takes them back.
struct Dem::Impl {
    GDALDataset* dataset = nullptr;
    GDALRasterBand* band = nullptr;
    double transform[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    double inverse[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    int width = 0;
    int height = 0;
    bool hasNodata = false;
    double nodata = 0.0;
    double scale = 1.0;
    double offset = 0.0;
    OGRSpatialReference system;
    bool hasSystem = false;

    // NaN is a gap even when the raster declares no nodata value, and a declared value of NaN
    // needs this test too, since NaN equals nothing. The comparison is with the stored value,
    // before scale and offset.
    bool isNodata(double raw) const { return std::isnan(raw) || (hasNodata && raw == nodata); }
};

Dem::Dem(const std::string& path) : impl_(std::make_unique<Impl>()), path_(path) {
    startGdal();
    CPLErrorReset();
    impl_->dataset = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    if (impl_->dataset == nullptr) {
        throw Failure(FailureKind::cannotOpen,
                      "Unable to open " + path + " as a raster: " + gdalReason());
    }
    if (impl_->dataset->GetRasterCount() < 1) {
        throw Failure(FailureKind::rejectedInput, path + ": the raster has no band");
    }
    impl_->band = impl_->dataset->GetRasterBand(1);
    impl_->width = impl_->dataset->GetRasterXSize();
    impl_->height = impl_->dataset->GetRasterYSize();
    if (impl_->dataset->GetGeoTransform(impl_->transform) != CE_None) {
        // GDAL's default transform: one unit per cell, rows downwards from the origin.
        impl_->transform[5] = 1.0;
    }
    if (GDALInvGeoTransform(impl_->transform, impl_->inverse) == 0) {
        throw Failure(FailureKind::rejectedInput,
                      path + ": the raster's geotransform cannot be inverted (a cell of size 0)");
    }
    int has = 0;
    // The flag tells a declared nodata value from the number GDAL returns when there is none;
    // without it, real ground of that height would be read as a gap.
    impl_->nodata = impl_->band->GetNoDataValue(&has);
    impl_->hasNodata = has != 0;
    impl_->scale = impl_->band->GetScale();
    impl_->offset = impl_->band->GetOffset();
    const std::string unit = impl_->band->GetUnitType();
    if (!verticalFactorOf(unit, verticalFactor_)) {
        throw Failure(FailureKind::rejectedInput, path + ": the raster's vertical unit \"" + unit +
                                                      "\" is neither metres nor feet");
    }
    verticalUnit_ = unit.empty() ? "m" : unit;
    if (const OGRSpatialReference* system = impl_->dataset->GetSpatialRef(); system != nullptr) {
        impl_->system = *system;
        // Fixes the order as x then y. Some systems define northing or latitude first, and their
        // coordinates would otherwise come out of a transformation swapped.
        impl_->system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        // Set before the check below, because coordinateSystemName() answers "none" until then and
        // the refusal quotes the name.
        impl_->hasSystem = true;
        if (impl_->system.IsGeographic() != 0) {
            throw Failure(FailureKind::rejectedInput,
                          path + ": the raster's system (" + coordinateSystemName() +
                              ") is geographic, in degrees; stations in metres need a projected "
                              "raster (reproject it, e.g. gdalwarp -t_srs EPSG:32611)");
        }
        // Metres per map unit. A raster without a system keeps the factor 1, so its coordinates
        // count as metres.
        horizontalFactor_ = impl_->system.GetLinearUnits();
    }
}

Dem::~Dem() {
    if (impl_ && impl_->dataset != nullptr) {
        GDALClose(impl_->dataset);
    }
}

bool Dem::hasCoordinateSystem() const {
    return impl_->hasSystem;
}

std::string Dem::coordinateSystemName() const {
    if (!impl_->hasSystem) {
        return "none";
    }
    const char* name = impl_->system.GetName();
    return name != nullptr ? name : "unnamed";
}

double Dem::cellSize() const {
    const double* t = impl_->transform;
    // The lengths of one step along a row and one step down a column; hypot keeps them right for a
    // rotated raster and drops the minus sign of rows that run south.
    const double across = std::hypot(t[1], t[4]);
    const double down = std::hypot(t[2], t[5]);
    return std::min(across, down) * horizontalFactor_;
}

std::vector<MapPoint> Dem::toRaster(const std::vector<MapPoint>& points, const std::string& crs,
                                    const std::string& what) const {
    if (crs.empty()) {
        return points;
    }
    if (!impl_->hasSystem) {
        throw Failure(FailureKind::rejectedInput,
                      what + ": the line is given in " + crs + " but " + path_ +
                          " has no coordinate system to reproject it to");
    }
    OGRSpatialReference from;
    CPLErrorReset();
    if (from.SetFromUserInput(crs.c_str()) != OGRERR_NONE) {
        throw Failure(FailureKind::rejectedInput,
                      what + ": unknown coordinate system \"" + crs + "\": " + gdalReason());
    }
    // The source gets the same x then y order as the raster, so points in EPSG:4326 are taken as
    // longitude, latitude.
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&from, &impl_->system));
    if (!transform) {
        throw Failure(FailureKind::rejectedInput, what + ": no transformation from " + crs +
                                                      " to " + coordinateSystemName() + ": " +
                                                      gdalReason());
    }
    std::vector<MapPoint> out = points;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Points go one at a time so that a failure can name its point, counted from 1. The
        // message quotes the untouched input, as out[i] is transformed in place.
        if (transform->Transform(1, &out[i].x, &out[i].y) == 0) {
            throw Failure(FailureKind::rejectedInput, what + ": point " + std::to_string(i + 1) +
                                                          " (" + roundTripNumber(points[i].x) +
                                                          ", " + roundTripNumber(points[i].y) +
                                                          ") cannot be transformed from " + crs +
                                                          " to " + coordinateSystemName());
        }
    }
    return out;
}

GroundSample Dem::at(double x, double y) const {
    GroundSample sample;
    sample.x = x;
    sample.y = y;
    const double* inv = impl_->inverse;
    const double column = inv[0] + x * inv[1] + y * inv[2];
    const double row = inv[3] + x * inv[4] + y * inv[5];
    // Cell centres lie at half-integer pixel coordinates.
    const double u = column - 0.5;
    const double v = row - 0.5;
    // Written as a negated test so that a NaN coordinate also counts as outside. Passing it keeps
    // the casts to int in range. The outer half cell of the raster is outside, as it has no
    // centres on both sides: 100 columns allow u from 0 to 99.
    if (!(u >= 0.0 && v >= 0.0 && u <= impl_->width - 1 && v <= impl_->height - 1)) {
        sample.inside = false;
        sample.ground = false;
        return sample;
    }
    const int c0 = static_cast<int>(std::floor(u));
    const int r0 = static_cast<int>(std::floor(v));
    const double fx = u - c0;
    const double fy = v - r0;
    // On a line of centres the second column or row would have no weight, so it is not read: a gap
    // there cannot spoil the sample, and u = 99 of 100 columns does not reach for column 100.
    const int columns = fx > 0.0 ? 2 : 1;
    const int rows = fy > 0.0 ? 2 : 1;
    double cells[4] = {0.0, 0.0, 0.0, 0.0};
    CPLErrorReset();
    if (impl_->band->RasterIO(GF_Read, c0, r0, columns, rows, cells, columns, rows, GDT_Float64, 0,
                              0) != CE_None) {
        throw Failure(FailureKind::rejectedInput, path_ + ": cannot read the cells at column " +
                                                      std::to_string(c0) + ", row " +
                                                      std::to_string(r0) + ": " + gdalReason());
    }
    for (int i = 0; i < columns * rows; ++i) {
        if (impl_->isNodata(cells[i])) {
            sample.ground = false;
            return sample;
        }
    }
    const double z00 = cells[0];
    // The cells come packed row by row, so the second row starts at cells[columns]. A row or
    // column that was not read repeats its neighbour. With fx = 0.25, fy = 0.5 and cells 100, 104,
    // 102, 106, top is 101, bottom 103 and raw 102.
    const double z01 = columns == 2 ? cells[1] : z00;
    const double z10 = rows == 2 ? cells[columns] : z00;
    const double z11 = rows == 2 ? cells[columns + columns - 1] : z01;
    const double top = z00 + fx * (z01 - z00);
    const double bottom = z10 + fx * (z11 - z10);
    const double raw = top + fy * (bottom - top);
    // Scale and offset come first, because the band's unit describes the scaled value and not the
    // stored number.
    sample.elevation = (raw * impl_->scale + impl_->offset) * verticalFactor_;
    return sample;
}

std::vector<GroundSample> Dem::along(const std::vector<MapPoint>& vertices, double spacing) const {
    std::vector<double> vertexStation(vertices.size(), 0.0);
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        const double dx = vertices[i].x - vertices[i - 1].x;
        const double dy = vertices[i].y - vertices[i - 1].y;
        vertexStation[i] = vertexStation[i - 1] + std::hypot(dx, dy) * horizontalFactor_;
    }
    std::vector<GroundSample> samples;
    if (vertices.empty()) {
        return samples;
    }
    const double length = vertexStation.back();
    std::size_t segment = 0;
    std::size_t step = 0;
    // Adds the sample at a station. Stations must come in rising order, since segment only moves
    // forward. Stopping at the last but one vertex keeps segment + 1 a valid index; a single
    // vertex or a segment of no length gives t = 0 instead of a division by zero.
    auto place = [&](double station) {
        while (segment + 2 < vertices.size() && station > vertexStation[segment + 1]) {
            ++segment;
        }
        const MapPoint& a = vertices[segment];
        const MapPoint& b = vertices[std::min(segment + 1, vertices.size() - 1)];
        const double span =
            vertexStation[std::min(segment + 1, vertices.size() - 1)] - vertexStation[segment];
        const double t = span > 0.0 ? (station - vertexStation[segment]) / span : 0.0;
        GroundSample sample = at(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
        sample.station = station;
        samples.push_back(sample);
    };
    // Every spacing and every vertex, in station order; a spacing station within 1e-9 m of a
    // vertex is the vertex.
    std::size_t next = 0;
    // Merges two rising lists, the multiples of spacing and the vertex stations, taking the
    // smaller each time. Spacing 10 with vertices at 0, 25 and 40 gives 0, 10, 20, 25, 30, 40. The
    // spacing must be above zero, as the loop ends only when step * spacing passes the length.
    while (true) {
        // Multiplied rather than summed up, so that rounding does not build up along a long line.
        const double regular = static_cast<double>(step) * spacing;
        const bool regularLeft = regular <= length + 1e-9;
        const bool vertexLeft = next < vertices.size();
        if (!regularLeft && !vertexLeft) {
            break;
        }
        if (vertexLeft && (!regularLeft || vertexStation[next] <= regular + 1e-9)) {
            if (regularLeft && std::fabs(vertexStation[next] - regular) <= 1e-9) {
                ++step;
            }
            // Strictly greater, so a vertex repeated at the same station adds no second sample.
            if (samples.empty() || vertexStation[next] > samples.back().station) {
                place(vertexStation[next]);
            }
            ++next;
        } else {
            if (samples.empty() || regular > samples.back().station) {
                place(regular);
            }
            ++step;
        }
    }
    return samples;
}

} // namespace tallorn
