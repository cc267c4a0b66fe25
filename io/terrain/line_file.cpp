/*
 * Turns the user's description of a section line into map points, from an option value, a
 * two-column text or GeoJSON. For a file, readLineFile loads the whole content and its first
 * non-blank character picks readLineGeoJson or readLineText; option values go through
 * parseLineList or parsePoint. The text paths share numberOf, so one rule decides what counts as a
 * coordinate. Bad input ends in a thrown Failure, never in a partial line. The state shared
 * between calls, GDAL's one-time setup and the counter of in-memory file names, is guarded for use
 * from several threads.
 */
#include "io/terrain/line_file.hpp"

#include "util/error.hpp"
#include "util/line_reader.hpp"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <ogr_api.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace tallorn {

namespace {

// Accepts the text only if the whole of it is one finite number. from_chars takes no leading '+',
// so that is dropped first; it stops quietly at trailing characters, so comparing `end` refuses
// "12m"; it also parses "inf" and "nan", which isfinite refuses. "1e999" fails as out of range.
bool numberOf(std::string_view text, double& value) {
    text = trimBlanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Lines of more than a hundred thousand vertices are no cross-section.
constexpr std::size_t maxVertices = 100000;

} // namespace

std::vector<MapPoint> parseLineList(const std::string& list, const std::string& option) {
    std::vector<std::string_view> fields;
    splitFields(list, FieldSeparator::comma, fields);
    // "0,0,10,5" has four fields and gives (0,0) and (10,5); five fields would leave an x without
    // its y. The even count also keeps fields[i + 1] within range below.
    if (fields.size() < 4 || fields.size() % 2 != 0) {
        throw Failure(FailureKind::rejectedInput, option + " " + inQuotes(list) +
                                                      ": give X1,Y1,X2,Y2[,...], pairs of x and y "
                                                      "of at least two points (" +
                                                      std::to_string(fields.size()) +
                                                      " values given)");
    }
    std::vector<MapPoint> points;
    for (std::size_t i = 0; i < fields.size(); i += 2) {
        MapPoint p;
        if (!numberOf(fields[i], p.x) || !numberOf(fields[i + 1], p.y)) {
            // Parses x again to learn which of the pair failed; if both are bad, x is the one
            // reported.
            const std::string_view bad = numberOf(fields[i], p.x) ? fields[i + 1] : fields[i];
            throw Failure(FailureKind::rejectedInput, option + ": cannot read " + inQuotes(bad) +
                                                          " of point " + std::to_string(i / 2 + 1) +
                                                          " as a number");
        }
        points.push_back(p);
    }
    return points;
}

MapPoint parsePoint(const std::string& text, const std::string& option) {
    std::vector<std::string_view> fields;
    splitFields(text, FieldSeparator::comma, fields);
    MapPoint p;
    // The count is tested first, so the short-circuit keeps fields[0] and fields[1] from being
    // read when they do not exist.
    if (fields.size() != 2 || !numberOf(fields[0], p.x) || !numberOf(fields[1], p.y)) {
        throw Failure(FailureKind::rejectedInput, option + " " + inQuotes(text) +
                                                      ": give the point as X,Y (easting, northing "
                                                      "or longitude, latitude)");
    }
    return p;
}

std::vector<MapPoint> readLineText(const std::string& text, const std::string& fileName) {
    std::istringstream in(text);
    LineReader lines(in, fileName);
    std::vector<std::string_view> fields;
    std::vector<MapPoint> points;
    while (lines.next()) {
        splitFields(lines.line(), FieldSeparator::blanksOrCommas, fields);
        if (fields.size() != 2) {
            throw lines.refusal("a vertex is two values, x and y; found " +
                                std::to_string(fields.size()) + " in " +
                                inQuotes(trimBlanks(lines.line())));
        }
        MapPoint p;
        for (int i = 0; i < 2; ++i) {
            // The conditional yields a reference, so numberOf writes straight into p.x or p.y.
            if (!numberOf(fields[i], i == 0 ? p.x : p.y)) {
                throw lines.refusal(std::string("cannot read the ") + (i == 0 ? "x" : "y") +
                                    " value " + inQuotes(fields[i]) + " as a number");
            }
        }
        // Tested before the push: vertex 100000 is kept and the next one is refused, with the
        // reader still at the line at fault.
        if (points.size() == maxVertices) {
            throw lines.refusal("the line holds more than " + std::to_string(maxVertices) +
                                " vertices");
        }
        points.push_back(p);
    }
    // Checked after the loop, so an empty text also ends here, with a count of 0.
    if (points.size() < 2) {
        throw Failure(FailureKind::rejectedInput,
                      fileName + ": a line needs at least two vertices; found " +
                          std::to_string(points.size()));
    }
    return points;
}

CutLine readLineGeoJson(const std::string& text, const std::string& fileName) {
    static std::once_flag once;
    // Registration and the error handler are process-wide, hence done once. The quiet handler
    // prints nothing, but GDAL still records the last message, which is read below when the open
    // fails.
    std::call_once(once, [] {
        GDALAllRegister();
        CPLSetErrorHandler(CPLQuietErrorHandler);
    });
    // GDAL reads the text from memory: a file of its own name in /vsimem/ for each call.
    static std::mutex counterMutex;
    // Numbers the in-memory files, so that calls running at the same time never share a name; the
    // increment needs the lock.
    static unsigned counter = 0;
    std::string name;
    {
        const std::lock_guard<std::mutex> lock(counterMutex);
        name = "/vsimem/tallorn-line-" + std::to_string(++counter) + ".geojson";
    }
    // FALSE leaves the buffer with `text`: GDAL neither copies nor frees it, so `text` must
    // outlive the dataset.
    VSILFILE* memory =
        VSIFileFromMemBuffer(name.c_str(), reinterpret_cast<GByte*>(const_cast<char*>(text.data())),
                             static_cast<vsi_l_offset>(text.size()), FALSE);
    if (memory == nullptr) {
        throw Failure(FailureKind::rejectedInput, fileName + ": cannot be read as GeoJSON");
    }
    // Closes only the handle; the file stays reachable by name until it is unlinked.
    VSIFCloseL(memory);
    // Removes the in-memory file on return and on throw alike. It must be declared before
    // `dataset`: locals die in reverse order, so the dataset closes before its file goes.
    struct Unlink {
        std::string name;
        ~Unlink() { VSIUnlink(name.c_str()); }
    } unlink{name};
    const char* drivers[] = {"GeoJSON", nullptr};
    // Clears older errors, so that the reason quoted below comes from this open.
    CPLErrorReset();
    std::unique_ptr<GDALDataset> dataset(
        GDALDataset::Open(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
    if (!dataset) {
        const char* reason = CPLGetLastErrorMsg();
        throw Failure(FailureKind::rejectedInput,
                      fileName + ": cannot be read as GeoJSON: " +
                          (reason != nullptr && *reason != '\0' ? reason : "not GeoJSON"));
    }
    for (int l = 0; l < dataset->GetLayerCount(); ++l) {
        OGRLayer* layer = dataset->GetLayer(l);
        layer->ResetReading();
        while (OGRFeature* raw = layer->GetNextFeature()) {
            // The caller owns each feature from GetNextFeature; the deleter frees it on continue,
            // return and throw.
            const std::unique_ptr<OGRFeature, void (*)(OGRFeature*)> feature(
                raw, OGRFeature::DestroyFeature);
            const OGRGeometry* geometry = feature->GetGeometryRef();
            // wkbFlatten drops the Z and M flags, so a LineString with heights is accepted and
            // only its x and y are used. Other types, MultiLineString included, are passed over.
            if (geometry == nullptr || wkbFlatten(geometry->getGeometryType()) != wkbLineString) {
                continue;
            }
            const OGRLineString* line = geometry->toLineString();
            CutLine cut;
            // The first LineString decides: if it is too short the file is refused, without
            // looking for a later one.
            if (line->getNumPoints() < 2) {
                throw Failure(FailureKind::rejectedInput, fileName + ": the LineString has " +
                                                              std::to_string(line->getNumPoints()) +
                                                              " points; a line needs at least two");
            }
            if (static_cast<std::size_t>(line->getNumPoints()) > maxVertices) {
                throw Failure(FailureKind::rejectedInput,
                              fileName + ": the LineString holds more than " +
                                  std::to_string(maxVertices) + " vertices");
            }
            for (int i = 0; i < line->getNumPoints(); ++i) {
                const MapPoint p{line->getX(i), line->getY(i)};
                if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                    throw Failure(FailureKind::rejectedInput,
                                  fileName + ": point " + std::to_string(i + 1) +
                                      " of the LineString is not a finite number");
                }
                cut.vertices.push_back(p);
            }
            if (const OGRSpatialReference* system = layer->GetSpatialRef(); system != nullptr) {
                char* wkt = nullptr;
                if (system->exportToWkt(&wkt) == OGRERR_NONE && wkt != nullptr) {
                    cut.system = wkt;
                }
                // exportToWkt allocates the string for the caller to free; CPLFree accepts null.
                CPLFree(wkt);
            }
            return cut;
        }
    }
    throw Failure(FailureKind::rejectedInput, fileName + ": holds no LineString");
}

// True at the first character that cannot belong to a list of numbers: "10,20,3e2,40" gives false,
// "line.csv" true at 'l'. A bare name such as "2024" gives false, while "./2024" gives true
// because of the slash. An empty value gives false.
bool namesLineFile(const std::string& value) {
    for (const char c : value) {
        // The cast is needed because isdigit is undefined for negative char values, as in
        // non-ASCII names.
        if (!(std::isdigit(static_cast<unsigned char>(c)) != 0 || c == ',' || c == '.' ||
              c == '-' || c == '+' || c == 'e' || c == 'E' || c == ' ')) {
            return true;
        }
    }
    return false;
}

CutLine readLineFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    const std::size_t first = content.find_first_not_of(" \t\r\n");
    // A file that is empty or all blanks gives npos, goes to readLineText and is refused there for
    // having no vertices.
    if (first != std::string::npos && content[first] == '{') {
        return readLineGeoJson(content, path);
    }
    CutLine cut;
    cut.vertices = readLineText(content, path);
    return cut;
}

} // namespace tallorn
