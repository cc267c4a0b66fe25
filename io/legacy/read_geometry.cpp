/*
 * Reads a surveyed cross-section from two text streams into a CrossSection. Its constructors
 * either open both files or, with NoFile, only set their names, which leaves readGeometryFrom to
 * work on streams of the caller's. The survey is read first, and the zone stations follow only if
 * it left no problem, so readProblem keeps the first fault found. A value that cannot be read is
 * reported as text in readProblem, while a file that cannot be opened throws.
 */
#include "core/geometry/cross_section.hpp"

#include "core/geometry/limits.hpp"
#include "util/error.hpp"
#include "util/files.hpp"
#include "util/token_reader.hpp"

namespace tallorn {

namespace {

constexpr const char* commaHint = "; write numbers with a decimal point, not a comma";

// The message of a survey line that could not be read.
std::string surveyReadProblem(const std::string& name, const TokenFailure& failure,
                              const std::string& label) {
    // The line of the token that could not be read: without its label, a point line lends its
    // station to the label of the line before.
    const std::string where = name + ", line " + std::to_string(failure.line) + ": ";
    // Positions are those readSurvey passes to the reader: 0 the label, 1 the station, 2 the
    // elevation.
    const bool station = failure.position == 1;
    const std::string missing = station ? "station" : "elevation";
    // The order of the tests picks the message: a decimal comma the reader has flagged, then the
    // end of the file, then a comma in the elevation's place, which is blamed on the station
    // before it.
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
        return where + "the station of point " + label +
               " is written with a decimal comma: found \"" + failure.found + "\" after it" +
               commaHint;
    }
    return where + "cannot read the " + missing + " of point " + label + " as a number: found \"" +
           failure.found + "\"" + (failure.found[0] == ',' ? commaHint : "");
}

// Appends one entry per point to rawPoints, rawLines and rawLabels together, so that the same
// index in all three describes the same point. Stops at the first problem; the points stored
// before it remain in the section.
void readSurvey(std::istream& in, CrossSection& section) {
    const std::string& name = section.fileName1;
    TokenReader reader(in);
    reader.skipHeaderLine(-1, "header line");
    std::int32_t counter = 0;
    while (!reader.atEnd()) {
        // Taken before the label is read, because the numbers after it may come from a later line.
        const std::uint64_t labelLine = reader.line();
        std::string label;
        reader.readWord(label, 0, "label");
        double station = 0.0;
        double elevation = 0.0;
        reader.readNumber(station, 1, "station");
        reader.readNumber(elevation, 2, "elevation");
        // One check covers the three reads above, and a point that failed in part is not stored.
        if (reader.failed()) {
            section.readProblem = surveyReadProblem(name, reader.failure(), label);
            return;
        }
        // Tested before the point is added: a survey of exactly maxSurveyPoints points passes, and
        // the next one is refused.
        if (section.rawPoints.size() == maxSurveyPoints) {
            // Stop reading here, so that no survey, however long, fills the memory.
            section.readProblem = name + ", line " + std::to_string(labelLine) +
                                  ": the survey holds more than " +
                                  std::to_string(maxSurveyPoints) +
                                  " points; a run takes at most " + std::to_string(maxSurveyPoints);
            return;
        }
        SectionPoint point;
        point.station = station;
        point.elevation = elevation;
        // Both indices start as the point's place in rawPoints, counted from 0: the third point
        // gets 2 and 2.
        point.index1 = counter;
        point.index2 = counter;
        point.tag = "original";
        section.rawPoints.push_back(point);
        section.rawLines.push_back(labelLine);
        section.rawLabels.push_back(label);
        ++counter;
        // The rest of the point line is a remark, whatever its length.
        reader.skipRestOfLine();
    }
}

// Reads one label and four stations straight into the section's members. When the third value
// fails, the first two are already set, so the stations count only if readProblem is empty. Their
// order along the section is not compared here.
void readZoneStations(std::istream& in, CrossSection& section) {
    const std::string& name = section.fileName2;
    TokenReader reader(in);
    reader.skipHeaderLine(-1, "header line");
    std::string label;
    if (!reader.readWord(label, 0, "label")) {
        section.readProblem = name + ": the label before the four stations is missing: the file "
                                     "ends after its header line";
        return;
    }
    struct Zone {
        double* member;
        const char* what;
    };
    // The order of this table is the order of the values in the file; swapping two entries would
    // store stations in the wrong members without any message.
    const Zone zones[] = {
        {&section.leftLimitStation, "left limit of the channel zone"},
        {&section.rightLimitStation, "right limit of the channel zone"},
        {&section.mainLeftStation, "left boundary of the main channel"},
        {&section.mainRightStation, "right boundary of the main channel"},
    };
    // Counts from 1 because the label has position 0: a fault in the left boundary of the main
    // channel is reported as value 3 after the label.
    int position = 1;
    for (const Zone& zone : zones) {
        if (!reader.readNumber(*zone.member, position, zone.what)) {
            const TokenFailure& failure = reader.failure();
            const std::string what =
                "the " + failure.what + " (value " + std::to_string(position) + " after the label)";
            if (failure.decimalComma) {
                section.readProblem = name + ": " + what +
                                      " is written with a decimal comma: found \"" + failure.found +
                                      "\" after it" + commaHint;
            } else if (failure.endOfFile) {
                section.readProblem = name + ": " + what + " is missing: the file ends before it";
            } else {
                // A comma anywhere in the found text adds the hint here, whereas surveyReadProblem
                // looks only at its first character.
                section.readProblem =
                    name + ": cannot read " + what + " as a number: found \"" + failure.found +
                    "\"" + (failure.found.find(',') != std::string::npos ? commaHint : "");
            }
            return;
        }
        ++position;
    }
}

} // namespace

CrossSection::CrossSection() : CrossSection(std::string()) {}

// Opens both files before anything is read, so a missing second file is reported before the survey
// is parsed. The messages give the file name without the directory.
CrossSection::CrossSection(const std::string& directory)
    : fileName1("crosssection1.dat"), fileName2("crosssection2.dat") {
    if (!openInput(input1, pathIn(directory, fileName1))) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + fileName1);
    }
    if (!openInput(input2, pathIn(directory, fileName2))) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + fileName2);
    }
}

// Leaves input1 and input2 unopened, so the section is to be filled through readGeometryFrom, not
// readGeometry.
CrossSection::CrossSection(NoFile)
    : fileName1("crosssection1.dat"), fileName2("crosssection2.dat") {}

void CrossSection::readGeometry() {
    readGeometryFrom(input1, input2, *this);
}

// Expects a fresh section: points are appended to those already there, and a readProblem left from
// before is not cleared and would keep the zone stations from being read.
void readGeometryFrom(std::istream& in1, std::istream& in2, CrossSection& section) {
    readSurvey(in1, section);
    if (section.readProblem.empty()) {
        readZoneStations(in2, section);
    }
}

} // namespace tallorn
