#pragma once

// Sections beyond the survey: cut from a terrain model along a line, a surveyed section extended
// over the ground beyond its ends, and a section taken from a 1-D model's geometry. Each gives
// the texts of the files it makes, its warnings and its summary; the command and the Python
// module write the same texts.

#include "core/geometry/terrain.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tallorn {

struct SectionFiles {
    std::string survey;                // crosssection1.dat
    std::string zones;                 // crosssection2.dat
    std::string flowData;              // flowData.dat; empty when none is written
    std::vector<std::string> warnings; // without "warning: "
    std::vector<std::string> summary;  // lines for the user
};

struct CutRequest {
    std::string dem;
    std::vector<MapPoint> line;
    std::string lineCrs;             // empty: the raster's own system
    std::optional<double> spacing;   // m; the cell size without it
    std::string lineName = "--line"; // how messages name the line
};

// The ground along the line. Throws Failure (cannotOpen, rejectedInput).
SectionFiles cutSection(const CutRequest& request);

struct ExtendRequest {
    std::string
        directory; // the survey's folder: flowData.dat, crosssection1.dat, crosssection2.dat
    std::string dem;
    MapPoint left;  // the survey's left end point on the map
    MapPoint right; // its right end point
    std::string lineCrs;
    std::optional<double> toElevation; // m, survey datum
    std::optional<double> above;       // m over the highest surveyed point
    std::string flows;                 // a flow record: 1 m over its largest discharge's surface
    std::optional<double> spacing;
};

// The survey continued over the ground beyond its two ends. Throws Failure.
SectionFiles extendSection(const ExtendRequest& request);

struct ImportRequest {
    std::string geometry;
    std::string station;
    std::string units;    // "ft", "m" or empty
    std::string flowData; // a flowData.dat whose kLeft and kRight are replaced; empty for none
};

// One cross-section of a 1-D model's geometry file. Throws Failure.
SectionFiles importSection(const ImportRequest& request);

// Writes the files into `directory` (made where missing); returns their paths. Throws Failure
// (cannotCreate, cannotWrite).
std::vector<std::string> writeSectionFiles(const SectionFiles& files, const std::string& directory);

} // namespace tallorn
