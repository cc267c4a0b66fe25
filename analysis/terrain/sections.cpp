/*
 * Builds the texts of a section's input files from a terrain raster, from an existing survey
 * extended over a raster, or from a model geometry, and writes them to disk. The builders share no
 * state: each fills a fresh SectionFiles with texts, warnings and summary lines and writes nothing
 * itself. Only writeSectionFiles touches the output folder, and it takes an empty text to mean
 * that the file is not wanted. Raster work runs in the raster's own map units, and
 * horizontalFactor turns lengths into metres. Input that cannot be used ends in a Failure before
 * any text is returned.
 */
#include "analysis/terrain/sections.hpp"

#include "analysis/study/section_study.hpp"
#include "core/geometry/limits.hpp"
#include "io/legacy/run_inputs.hpp"
#include "io/legacy/survey_text.hpp"
#include "io/model/model_geometry.hpp"
#include "io/records/flow_record.hpp"
#include "io/terrain/dem.hpp"
#include "util/error.hpp"
#include "util/files.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tallorn {

namespace {

std::string fileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Binary mode keeps CR LF as it stands in the file; lineEndOf depends on that, and so does copying
// a file through unchanged. An empty file gives an empty string.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Three fixed decimals: -1234.5678 becomes -1234.568. snprintf never writes past the buffer, so a
// huge value is cut short rather than overrunning it.
std::string fixed3(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Falls back to the raster's cell size when no spacing is given. The negated comparison refuses
// NaN along with zero and negatives, and isfinite refuses infinity, so callers may divide by the
// result.
double spacingOf(const std::optional<double>& spacing, const Dem& dem) {
    const double s = spacing.value_or(dem.cellSize());
    if (!(s > 0.0) || !std::isfinite(s)) {
        throw Failure(FailureKind::rejectedInput,
                      "--spacing " + roundTripNumber(s) + ": the spacing must be above 0 m");
    }
    return s;
}

std::string noSystemWarning(const Dem& dem) {
    return dem.path() + " has no coordinate system: it is used as it is, its coordinates and cell "
                        "size taken as metres";
}

std::string demSummary(const Dem& dem) {
    return "DEM " + dem.path() + ": cell size " + printedNumber(dem.cellSize()) +
           " m, vertical unit " + dem.verticalUnit() +
           (dem.verticalFactor() != 1.0 ? " (converted to m)" : "") + ", system " +
           dem.coordinateSystemName();
}

} // namespace

// The line is projected into the raster's system, measured in metres, checked against the point
// limit, and only then sampled. flowData stays empty, so writeSectionFiles makes only the two
// cross-section files from this result.
SectionFiles cutSection(const CutRequest& request) {
    SectionFiles files;
    const Dem dem(request.dem);
    if (!dem.hasCoordinateSystem()) {
        files.warnings.push_back(noSystemWarning(dem));
    }
    if (request.line.size() < 2) {
        throw Failure(FailureKind::rejectedInput,
                      request.lineName + ": a line needs at least two points");
    }
    // From here on the vertices are in the raster's coordinates, whatever system the line came in,
    // so they can be passed to the raster directly.
    const std::vector<MapPoint> vertices =
        dem.toRaster(request.line, request.lineCrs, request.lineName);
    const double spacing = spacingOf(request.spacing, dem);
    double length = 0.0;
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        // hypot gives map units and horizontalFactor makes them metres, the unit of the spacing
        // the length is divided by below.
        length += std::hypot(vertices[i].x - vertices[i - 1].x, vertices[i].y - vertices[i - 1].y) *
                  dem.horizontalFactor();
    }
    // Estimates the point count before the raster is sampled: 1000 m every 0.5 m with 3 vertices
    // counts as 2000 + 3 = 2003. The vertices are added because they are points too, beside the
    // regular ones. Comparing as doubles avoids converting a huge quotient, from a tiny spacing,
    // to an integer that cannot hold it.
    if (length / spacing + static_cast<double>(vertices.size()) >
        static_cast<double>(maxSurveyPoints)) {
        throw Failure(FailureKind::rejectedInput,
                      request.lineName + ": " + printedNumber(length) + " m every " +
                          printedNumber(spacing) + " m makes more than " +
                          std::to_string(maxSurveyPoints) +
                          " points, the most a section takes; give a larger --spacing");
    }
    const GroundProfile profile =
        groundProfile(dem.along(vertices, spacing), request.dem + ", along " + request.lineName);
    // Points without ground do not stop the cut; the user is told their stations, since the
    // profile runs straight across them.
    if (!profile.leftOut.empty()) {
        std::string stations;
        for (const double s : profile.leftOut) {
            stations += (stations.empty() ? "" : ", ") + roundTripNumber(s);
        }
        files.warnings.push_back(std::to_string(profile.leftOut.size()) +
                                 " points on nodata cells left out, the straight line between "
                                 "their neighbours stands for them: stations " +
                                 stations + " m");
    }
    // The survey carries both the points and the zones, so the two file texts below come from the
    // same object and agree with each other.
    const Survey survey = terrainSurvey(profile);
    files.survey = surveyFileText("Ground cut from " + fileNameOf(request.dem) +
                                      ": label station[m] elevation[m] remark",
                                  survey);
    files.zones = zonesFileText("Zones of the cut: the whole profile as the channel zone, the "
                                "main channel around the deepest point; edit them",
                                survey.zones);
    // An iterator into profile.elevations, used in two summary lines below; the profile must not
    // change before the last of them.
    const auto lowest = std::min_element(profile.elevations.begin(), profile.elevations.end());
    files.summary.push_back(demSummary(dem));
    files.summary.push_back(
        "Cut " + std::to_string(profile.stations.size()) + " points along " +
        printedNumber(length) + " m, every " + printedNumber(spacing) +
        " m and at every vertex; ground from " + printedNumber(*lowest) + " to " +
        printedNumber(*std::max_element(profile.elevations.begin(), profile.elevations.end())) +
        " m");
    files.summary.push_back(
        "crosssection2.dat: the whole profile as the channel zone and " +
        printedNumber(survey.zones.mainLeft) + " to " + printedNumber(survey.zones.mainRight) +
        " m, around the deepest point (" + printedNumber(*lowest) +
        " m), as the main channel: edit the banks and the zones to the ground you know");
    return files;
}

namespace {

// The discharge of the record's largest step, m3/s.
double largestDischarge(const std::string& flows) {
    const FlowRecord record = readFlowRecordFile(flows, FlowRecordOptions{});
    // Starting below zero makes a record of nothing but gaps fail the check below in the same way
    // as one whose discharges are all 0. Steps of 12, a gap and 85 give 85.
    double largest = -1.0;
    for (const FlowStep& step : record.steps) {
        if (!step.gap()) {
            largest = std::max(largest, step.discharge);
        }
    }
    if (largest <= 0.0) {
        throw Failure(FailureKind::rejectedInput,
                      flows + ": the record holds no discharge above 0");
    }
    return largest;
}

// The line ending of a text: CR LF when its first line ends so.
std::string lineEndOf(const std::string& text) {
    // In "a\r\nb" the newline is at index 2 and index 1 holds the CR, so the answer is CR LF. The
    // test for end > 0 keeps a text that opens with a newline from being read before its start. A
    // text without any newline gets a plain LF.
    const std::size_t end = text.find('\n');
    return end != std::string::npos && end > 0 && text[end - 1] == '\r' ? "\r\n" : "\n";
}

} // namespace

// Reads the survey's folder, places its two end points on the raster, picks the elevation to
// reach, and lets extendBeyondEnds walk outward on both sides. The new points are then spliced as
// lines into the survey's own text, and the result is studied beside the old section for the
// summary. Nothing in the survey's folder is changed here.
SectionFiles extendSection(const ExtendRequest& request) {
    SectionFiles files;
    const RunInputs inputs = readRunInputs(request.directory);
    const Survey& survey = inputs.survey;
    const SurveyEnds ends = surveyEnds(survey);
    const Dem dem(request.dem);
    if (!dem.hasCoordinateSystem()) {
        files.warnings.push_back(noSystemWarning(dem));
    }
    // Both points go through one call, left first, so onMap[0] is the left end and onMap[1] the
    // right end in all that follows.
    const std::vector<MapPoint> onMap =
        dem.toRaster({request.left, request.right}, request.lineCrs, "--left and --right");
    const double dx = onMap[1].x - onMap[0].x;
    const double dy = onMap[1].y - onMap[0].y;
    const double mapLength = std::hypot(dx, dy);
    const double mapDistance = mapLength * dem.horizontalFactor();
    // Two equal points give no direction, and the division by mapLength further down would yield
    // NaN. The negated comparison also stops a distance that is already NaN.
    if (!(mapDistance > 0.0)) {
        throw Failure(FailureKind::rejectedInput, "--left and --right name the same point");
    }
    // An empty text means there is nothing to report; otherwise the text is passed on as a warning
    // and the work continues.
    if (const std::string width = checkMapWidth(ends, mapDistance); !width.empty()) {
        files.warnings.push_back(width);
    }
    const double spacing = spacingOf(request.spacing, dem);

    // The elevation to reach, in the survey's datum. An explicit elevation wins over a height
    // above the survey, which wins over a flow record; this 3 m default holds when none is given.
    // With the highest point at 102.4 m the default is 105.4 m, and a height of 1.5 m gives 103.9
    // m. targetText must change along with the target, because the summary prints them together.
    double target = ends.highest + 3.0;
    std::string targetText = "3 m over the highest surveyed point";
    if (request.toElevation) {
        target = *request.toElevation;
        targetText = "--to-elevation";
    } else if (request.above) {
        target = ends.highest + *request.above;
        targetText = printedNumber(*request.above) + " m over the highest surveyed point";
    } else if (!request.flows.empty()) {
        const double largest = largestDischarge(request.flows);
        // The water surface comes from the survey as it stands, before any extension.
        const SectionStudy study(request.directory, StudyOptions{});
        target = study.stateAt(largest).wse + 1.0;
        targetText = "1 m over the water surface of the record's largest discharge, " +
                     printedNumber(largest) + " m3/s";
    }

    // Map units per metre along the line through the two ends, outward from each.
    const double ux = dx / mapLength / dem.horizontalFactor();
    const double uy = dy / mapLength / dem.horizontalFactor();
    // Here d is metres outward from an end, so the left side steps against the line's direction
    // and the right side along it. With dx 30, dy 40 and a factor of 1, ux is 0.6 and uy 0.8: 10 m
    // beyond the left end lies at x - 6, y - 8. Both lambdas hold references to the locals above
    // and must not outlive this call.
    const GroundBeyond left = [&](double d) {
        return dem.at(onMap[0].x - d * ux, onMap[0].y - d * uy);
    };
    const GroundBeyond right = [&](double d) {
        return dem.at(onMap[1].x + d * ux, onMap[1].y + d * uy);
    };
    const Extension extension = extendBeyondEnds(ends, left, right, spacing, target, request.dem);
    files.warnings.insert(files.warnings.end(), extension.warnings.begin(),
                          extension.warnings.end());
    if (const std::size_t bridged = extension.left.bridged + extension.right.bridged; bridged > 0) {
        files.warnings.push_back(std::to_string(bridged) +
                                 " points beyond the survey on nodata cells left out, the straight "
                                 "line between their neighbours stands for them");
    }

    // The survey's file as it stands, the new points before and after it.
    const std::string original = readWhole(pathIn(request.directory, survey.surveyFile));
    // The added lines take the ending the file already uses, so that the result does not mix the
    // two kinds.
    const std::string lineEnd = lineEndOf(original);
    const std::size_t headerEnd = original.find('\n');
    // The header line, its newline included, has to stay first, so the left points go in after it
    // and before the survey's own points.
    std::string text = original.substr(0, headerEnd + 1);
    // Labels count from TL1 in the order in which extendBeyondEnds lists the points; that order is
    // also the order in the file.
    for (std::size_t i = 0; i < extension.left.stations.size(); ++i) {
        text += surveyLineText("TL" + std::to_string(i + 1), extension.left.stations[i],
                               extension.left.elevations[i], terrainRemark, lineEnd);
    }
    text += original.substr(headerEnd + 1);
    // A survey file may end without a newline; the first right-hand point would then be glued to
    // the survey's last line.
    if (!text.empty() && text.back() != '\n') {
        text += lineEnd;
    }
    for (std::size_t i = 0; i < extension.right.stations.size(); ++i) {
        text += surveyLineText("TR" + std::to_string(i + 1), extension.right.stations[i],
                               extension.right.elevations[i], terrainRemark, lineEnd);
    }
    files.survey = text;

    // The zones as they stand: the new ground lies left and right of the banks, where the
    // floodplain coefficients kLeft and kRight hold.
    files.zones = readWhole(pathIn(request.directory, survey.zonesFile));
    files.summary.emplace_back("crosssection2.dat kept: the new ground takes kLeft and kRight of "
                               "flowData.dat");
    // Copied unchanged, so that the three texts together form a complete set of inputs, as the
    // parsing below needs.
    files.flowData = readWhole(pathIn(request.directory, inputs.flowData.fileName));

    // The terrain between the ends: does the raster see the channel?
    double lowest = INFINITY;
    // The cast drops the fraction: 25 m every 4 m gives 6 steps, so samples lie at 0, 4 and so on
    // up to 24 m. Multiplying k by the spacing avoids the rounding that repeated addition would
    // pile up.
    const auto steps = static_cast<std::size_t>(mapDistance / spacing);
    for (std::size_t k = 0; k <= steps; ++k) {
        const double d = static_cast<double>(k) * spacing;
        const GroundSample s = dem.at(onMap[0].x + d * ux, onMap[0].y + d * uy);
        if (s.ground) {
            // The shift brings the raster into the survey's datum; without it the comparison with
            // the thalweg would mix two height references. If no sample has ground, lowest stays
            // infinite and the summary says "none".
            lowest = std::min(lowest, s.elevation + extension.shift);
        }
    }

    // Parsed from the very texts that are returned, so the discharge reported for the extended
    // section belongs to what the user will get.
    RunInputs extended = inputsFromTexts(files.flowData, files.survey, files.zones);
    const SectionStudy before(RunInputs(inputs), StudyOptions{});
    const SectionStudy after(std::move(extended), StudyOptions{});
    // Put at the front because the line on the zones was added earlier and the raster's
    // description should lead.
    files.summary.insert(files.summary.begin(), demSummary(dem));
    // Survey minus terrain: ends surveyed at 101.2 and 98.7 m over ground at 100.9 and 98.2 m
    // differ by 0.3 and 0.5 m, a mean shift of 0.4 m. Printing both differences shows how well the
    // two ends agree.
    files.summary.push_back("Terrain shifted by " + fixed3(extension.shift) +
                            " m to the survey's datum (survey minus terrain at the two end "
                            "points, mean of " +
                            fixed3(ends.leftElevation - extension.leftGround) + " and " +
                            fixed3(ends.rightElevation - extension.rightGround) + " m)");
    files.summary.push_back("Extended to " + printedNumber(target) + " m (" + targetText +
                            "): " + std::to_string(extension.left.stations.size()) +
                            " points gained on the left, " +
                            std::to_string(extension.right.stations.size()) +
                            " on the right, every " + printedNumber(spacing) + " m");
    files.summary.push_back(
        std::string("Terrain's lowest point between the ends ") +
        (std::isfinite(lowest) ? printedNumber(lowest) + " m" : std::string("none")) +
        " against the survey's thalweg " + printedNumber(ends.lowest) + " m");
    files.summary.push_back(
        "Top discharge within the section: " + printedNumber(after.sectionTopDischarge()) +
        " m3/s (the survey's " + printedNumber(before.surveyTopDischarge()) + " m3/s)");
    return files;
}

// Takes the section at the requested station out of the geometry and rewrites it as survey and
// zones in metres. Without a flowData.dat to start from, the roughness appears only in the
// summary.
SectionFiles importSection(const ImportRequest& request) {
    SectionFiles files;
    std::ifstream in(request.geometry, std::ios::binary);
    if (!in) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + request.geometry);
    }
    const ModelGeometry geometry = readModelGeometry(in, request.geometry);
    const ImportedSection section = importModelSection(geometry, request.station, request.units);
    files.warnings = section.warnings;
    Survey survey;
    // Points, labels and remarks run in parallel, one entry of each per point, so an empty remark
    // is added as well.
    for (std::size_t i = 0; i < section.stations.size(); ++i) {
        SectionPoint p;
        p.station = section.stations[i];
        p.elevation = section.elevations[i];
        survey.points.push_back(p);
        survey.labels.push_back("P" + std::to_string(i + 1));
        survey.remarks.emplace_back();
    }
    // The limits are searched for among all stations, not read from the first and last, so they
    // enclose the section whatever order the points come in.
    survey.zones.leftLimit = *std::min_element(section.stations.begin(), section.stations.end());
    survey.zones.rightLimit = *std::max_element(section.stations.begin(), section.stations.end());
    survey.zones.mainLeft = section.bankLeft;
    survey.zones.mainRight = section.bankRight;
    const ModelSection& node = *section.node;
    const std::string from = "River " + node.river + ", reach " + node.reach + ", river station " +
                             node.station + " of " + fileNameOf(request.geometry) + " (" +
                             section.units + ")";
    files.survey = surveyFileText(from + ": label station[m] elevation[m] remark", survey);
    files.zones = zonesFileText("Zones: the whole section as the channel zone, the model's banks "
                                "as the main channel, stations in m",
                                survey.zones);
    // The section's roughness arrives as Manning's n, while flowData.dat holds its inverse: n =
    // 0.05 gives 20 m^(1/3)/s.
    const double kLeft = 1.0 / section.nLeft;
    const double kRight = 1.0 / section.nRight;
    const double kMain = 1.0 / section.nChannel;
    // Only the two floodplain values go into the file; the channel's value is left to the summary,
    // which names the option that takes it.
    if (!request.flowData.empty()) {
        files.flowData =
            flowDataWithFloodplains(readWhole(request.flowData), request.flowData, kLeft, kRight);
    }
    files.summary.push_back(from + ": " + std::to_string(section.stations.size()) +
                            " points, banks " + roundTripNumber(section.bankLeft) + " and " +
                            roundTripNumber(section.bankRight) + " m");
    files.summary.push_back(
        "Manning's n " + roundTripNumber(section.nLeft) + ", " + roundTripNumber(section.nChannel) +
        ", " + roundTripNumber(section.nRight) +
        " (left overbank, channel, right overbank): kLeft " + roundTripNumber(kLeft) + ", kRight " +
        roundTripNumber(kRight) + " m^(1/3)/s" +
        (request.flowData.empty() ? " (for flowData.dat)" : " (written into flowData.dat)"));
    files.summary.push_back("The channel's 1/n, to give as --k-main: " + roundTripNumber(kMain) +
                            " m^(1/3)/s");
    return files;
}

// Files are written one after another, so those finished before a Failure remain on disk. The
// returned paths follow the order of the table below.
std::vector<std::string> writeSectionFiles(const SectionFiles& files,
                                           const std::string& directory) {
    std::error_code error;
    if (!directory.empty()) {
        // This overload reports through the error code instead of throwing. A folder that could
        // not be made shows up as cannotCreate when the first file is opened.
        std::filesystem::create_directories(directory, error);
    }
    std::vector<std::string> written;
    const std::pair<const char*, const std::string*> outputs[] = {
        {"crosssection1.dat", &files.survey},
        {"crosssection2.dat", &files.zones},
        {"flowData.dat", &files.flowData},
    };
    for (const auto& [name, text] : outputs) {
        // Skipping leaves any file of that name in the folder untouched.
        if (text->empty()) {
            continue;
        }
        const std::string path = pathIn(directory, name);
        // Binary mode writes the line endings exactly as the text holds them; a text stream on
        // Windows would turn CR LF into CR CR LF.
        std::ofstream out(path, std::ios::binary);
        if (!out) {
            throw Failure(FailureKind::cannotCreate, "Unable to create " + path);
        }
        out << *text;
        // Pushes the buffered text out now, so that a full disk is noticed by the check below
        // before the path is listed as written.
        out.flush();
        if (!out) {
            throw Failure(FailureKind::cannotWrite, "Unable to write " + path);
        }
        written.push_back(path);
    }
    return written;
}

} // namespace tallorn
