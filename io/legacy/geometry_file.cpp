/*
 * Reads the survey points from one stream and the four zone stations from another into a single
 * GeometryReading. The two readers do not throw for a bad value: they write one message to
 * `problem` and stop, and an empty `problem` means that reading succeeded. readGeometryFrom
 * returns that state as it is, while the readCheckedGeometry functions pass it through
 * checkGeometry and throw Failure on any message. Here values are tested for being readable and
 * points for their number; the geometry itself is left to checkGeometry.
 */
#include "io/legacy/geometry_file.hpp"

#include "core/geometry/limits.hpp"
#include "util/error.hpp"
#include "util/files.hpp"
#include "util/token_reader.hpp"

#include <fstream>
#include <utility>

namespace tallorn {

namespace {

constexpr const char* commaHint = "; write numbers with a decimal point, not a comma";

// The message of a survey line that could not be read.
std::string surveyReadProblem(const std::string& name, const TokenFailure& failure,
                              const std::string& label) {
    // The line of the token that could not be read: without its label, a point line lends its
    // station to the label of the line before.
    const std::string where = name + ", line " + std::to_string(failure.line) + ": ";
    // A point has two numbers, so a failure that is not at the station is at the elevation.
    const bool station = failure.position == 1;
    const std::string missing = station ? "station" : "elevation";
    if (failure.decimalComma) {
        return where + "the " + missing + " of point " + label +
               " is written with a decimal comma: found \"" + failure.found + "\" after it" +
               commaHint;
    }
    if (failure.endOfFile) {
        return where + "the point " + label + " has no " + missing + ": the file ends before it";
    }
    // A comma where the elevation should stand follows a station written with a decimal comma.
    if (failure.found[0] == ',' && !station) {
        // In "P1 12,5 3.1" with the station read as 12, the text found for the elevation is ",5".
        return where + "the station of point " + label +
               " is written with a decimal comma: found \"" + failure.found + "\" after it" +
               commaHint;
    }
    // A leading comma can only belong to a station here, since the elevation's case has returned
    // above.
    return where + "cannot read the " + missing + " of point " + label + " as a number: found \"" +
           failure.found + "\"" + (failure.found[0] == ',' ? commaHint : "");
}

void readSurvey(std::istream& in, GeometryReading& reading) {
    Survey& section = reading.survey;
    const std::string& name = section.surveyFile;
    TokenReader reader(in);
    reader.skipHeaderLine(-1, "header line");
    std::int32_t counter = 0;
    while (!reader.atEnd()) {
        // Taken before the label and numbers are read, because the numbers may stand on a later
        // line than the label.
        const std::uint64_t labelLine = reader.line();
        std::string label;
        reader.readWord(label, 0, "label");
        double station = 0.0;
        double elevation = 0.0;
        reader.readNumber(station, 1, "station");
        reader.readNumber(elevation, 2, "elevation");
        // One test covers both reads, and it comes before anything is stored, so a half-read point
        // never enters the survey.
        if (reader.failed()) {
            reading.problem = surveyReadProblem(name, reader.failure(), label);
            return;
        }
        // Tested before storing: a survey of exactly maxSurveyPoints passes, and the next point is
        // refused at its label's line.
        if (section.points.size() == maxSurveyPoints) {
            // Stop reading here, so that no survey, however long, fills the memory.
            reading.problem = name + ", line " + std::to_string(labelLine) +
                              ": the survey holds more than " + std::to_string(maxSurveyPoints) +
                              " points; a run takes at most " + std::to_string(maxSurveyPoints);
            return;
        }
        SectionPoint point;
        point.station = station;
        point.elevation = elevation;
        // Counts from 0 and so equals the index of the point in `points` as read.
        point.sequence = counter;
        point.surveyed = true;
        section.points.push_back(point);
        // lines, labels, remarks and points run in parallel: entry i of each belongs to the same
        // point. Nothing between these pushes may return or skip, or they would fall out of step.
        section.lines.push_back(labelLine);
        section.labels.push_back(label);
        ++counter;
        // The rest of the point line is a remark, whatever its length; its start is kept.
        std::string remark;
        // Also moves the reader past the line; otherwise the first word of a remark would be read
        // as the label of the next point.
        reader.readRestOfLine(remark, 256);
        section.remarks.push_back(std::move(remark));
    }
}

void readZoneStations(std::istream& in, GeometryReading& reading) {
    ZoneStations& section = reading.survey.zones;
    const std::string& name = reading.survey.zonesFile;
    TokenReader reader(in);
    reader.skipHeaderLine(-1, "header line");
    std::string label;
    if (!reader.readWord(label, 0, "label")) {
        reading.problem = name + ": the label before the four stations is missing: the file "
                                 "ends after its header line";
        return;
    }
    struct Zone {
        double* member;
        const char* what;
    };
    // The order is that of the values in the file. The pointers lead into `reading`, so each
    // station is stored directly, and those read before a failure stay set.
    const Zone zones[] = {
        {&section.leftLimit, "left limit of the channel zone"},
        {&section.rightLimit, "right limit of the channel zone"},
        {&section.mainLeft, "left boundary of the main channel"},
        {&section.mainRight, "right boundary of the main channel"},
    };
    int position = 1;
    for (const Zone& zone : zones) {
        if (!reader.readNumber(*zone.member, position, zone.what)) {
            const TokenFailure& failure = reader.failure();
            const std::string what =
                "the " + failure.what + " (value " + std::to_string(position) + " after the label)";
            if (failure.decimalComma) {
                reading.problem = name + ": " + what +
                                  " is written with a decimal comma: found \"" + failure.found +
                                  "\" after it" + commaHint;
            } else if (failure.endOfFile) {
                reading.problem = name + ": " + what + " is missing: the file ends before it";
            } else {
                reading.problem = name + ": cannot read " + what + " as a number: found \"" +
                                  failure.found + "\"" +
                                  (failure.found.find(',') != std::string::npos ? commaHint : "");
            }
            return;
        }
        ++position;
    }
}

} // namespace

GeometryReading readGeometryFrom(std::istream& survey, std::istream& zones) {
    GeometryReading reading;
    readSurvey(survey, reading);
    // The zones are not read after a survey problem, so the first message is not overwritten.
    if (reading.problem.empty()) {
        readZoneStations(zones, reading);
    }
    return reading;
}

Survey readCheckedGeometry(std::istream& survey, std::istream& zones) {
    GeometryReading reading = readGeometryFrom(survey, zones);
    if (const std::string problem = checkGeometry(reading); !problem.empty()) {
        throw Failure(FailureKind::rejectedInput, problem);
    }
    // The move is needed: a member of a local object is not moved implicitly on return, and the
    // point lists would be copied.
    return std::move(reading.survey);
}

Survey readCheckedGeometry(const std::string& directory) {
    // A default Survey supplies the two file names, the same ones that the messages use.
    const Survey names;
    std::ifstream survey;
    if (!openInput(survey, pathIn(directory, names.surveyFile))) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + names.surveyFile);
    }
    // Both files are opened before either is read, so a zones file that cannot be opened is
    // reported ahead of any fault inside the survey.
    std::ifstream zones;
    if (!openInput(zones, pathIn(directory, names.zonesFile))) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + names.zonesFile);
    }
    return readCheckedGeometry(survey, zones);
}

} // namespace tallorn
