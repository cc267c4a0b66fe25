#pragma once

// Terrain models for the tests, written with GDAL into a temporary folder: a raster of float64
// ground elevations given by a closed form at the cell centres.

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tallorn::testing {

// A terrain raster to write: its grid of cells, coordinate system, ground, nodata cells and
// storage.
struct DemGrid {
    int width = 100;
    int height = 100;
    double left = 0.0; // x of the raster's left edge
    double top = 0.0;  // y of its top edge
    double cell = 1.0; // m
    int epsg = 32611;  // 0: no coordinate system
    std::function<double(double x, double y)> ground;
    std::vector<std::pair<int, int>> nodataCells; // (column, row)
    double nodata = -9999.0;
    std::string unit;   // the band's unit type ("ft"), empty for none
    bool tiled = false; // 256 x 256 tiles, DEFLATE
    GDALDataType type = GDT_Float64;
};

// The x and y of the centre of cell (column, row).
inline double cellX(const DemGrid& s, int column) {
    return s.left + (column + 0.5) * s.cell;
}
inline double cellY(const DemGrid& s, int row) {
    return s.top - (row + 0.5) * s.cell;
}

inline void writeDem(const std::string& path, const DemGrid& s) {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    char** options = nullptr;
    if (s.tiled) {
        options = CSLSetNameValue(options, "TILED", "YES");
        options = CSLSetNameValue(options, "BLOCKXSIZE", "256");
        options = CSLSetNameValue(options, "BLOCKYSIZE", "256");
        options = CSLSetNameValue(options, "COMPRESS", "DEFLATE");
        options = CSLSetNameValue(options, "BIGTIFF", "IF_SAFER");
    }
    GDALDataset* d = driver->Create(path.c_str(), s.width, s.height, 1, s.type, options);
    CSLDestroy(options);
    if (d == nullptr) {
        throw std::runtime_error("cannot create " + path);
    }
    double transform[6] = {s.left, s.cell, 0.0, s.top, 0.0, -s.cell};
    d->SetGeoTransform(transform);
    if (s.epsg != 0) {
        OGRSpatialReference system;
        system.importFromEPSG(s.epsg);
        d->SetSpatialRef(&system);
    }
    GDALRasterBand* band = d->GetRasterBand(1);
    band->SetNoDataValue(s.nodata);
    if (!s.unit.empty()) {
        band->SetUnitType(s.unit.c_str());
    }
    std::vector<double> row(static_cast<std::size_t>(s.width));
    for (int r = 0; r < s.height; ++r) {
        for (int c = 0; c < s.width; ++c) {
            row[static_cast<std::size_t>(c)] = s.ground(cellX(s, c), cellY(s, r));
        }
        for (const auto& [c, rr] : s.nodataCells) {
            if (rr == r) {
                row[static_cast<std::size_t>(c)] = s.nodata;
            }
        }
        if (band->RasterIO(GF_Write, 0, r, s.width, 1, row.data(), s.width, 1, GDT_Float64, 0, 0) !=
            CE_None) {
            throw std::runtime_error("cannot write " + path);
        }
    }
    GDALClose(d);
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("tallorn-terrain-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

} // namespace tallorn::testing
