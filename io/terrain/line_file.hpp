#pragma once

// The line a section is cut along: given on the command line as X1,Y1,X2,Y2[,...], or read from
// a file, a GeoJSON LineString (through GDAL) or a text of two columns, x and y.

#include "core/geometry/terrain.hpp"

#include <string>
#include <vector>

namespace tallorn {

struct CutLine {
    std::vector<MapPoint> vertices;
    // The line's coordinate system as the file gives it (WKT of a GeoJSON's system); empty for
    // a list or a text of two columns.
    std::string system;
};

// "X1,Y1,X2,Y2[,...]": at least two points. Throws Failure (rejectedInput) naming `option` and
// the value at fault.
std::vector<MapPoint> parseLineList(const std::string& list, const std::string& option);

// "X,Y": one point. Throws Failure (rejectedInput) naming `option`.
MapPoint parsePoint(const std::string& text, const std::string& option);

// A text of two columns, one vertex a line (blanks, tabs or commas between the values; comments
// and blank lines as in every value file). Throws Failure (rejectedInput) with "FILE, line N".
std::vector<MapPoint> readLineText(const std::string& text, const std::string& fileName);

// A GeoJSON text: one LineString feature or geometry (the first LineString of a collection).
// Throws Failure (rejectedInput).
CutLine readLineGeoJson(const std::string& text, const std::string& fileName);

// The file `path`: GeoJSON when its first character other than a blank is '{', else a text of
// two columns. Throws Failure (cannotOpen, rejectedInput).
CutLine readLineFile(const std::string& path);

// Whether a --line value names a file rather than listing coordinates.
bool namesLineFile(const std::string& value);

} // namespace tallorn
