/*
 * Reads a channel cross-section from two text streams into a CrossSection: survey points from the
 * first, four zone stations from the second. Input that cannot be read does not throw here; the
 * reader stores a message in readProblem and stops, leaving what it has read so far in place. The
 * second stream is read only if readProblem is still empty after the first. Callers therefore have
 * to check readProblem before using the geometry.
 */
#include "section/cross_section.hpp"

#include "app/fatal.hpp"
#include "util/files.hpp"
#include "section/limits.hpp"

#include <cctype>
#include <limits>
#include <locale>

namespace tallorn {

namespace {

// Skips whitespace as formatted extraction would, counting the line breaks passed.
void skipBlanks(std::istream& in, int& line) {
    // Formatted extraction would pass line breaks silently and the line number for messages would
    // be lost, so this runs before each extraction in the survey. At the end of the input, peek()
    // sets eofbit and the next extraction fails.
    while (in.good()) {
        const int next = in.peek();
        if (next == std::char_traits<char>::eof() || std::isspace(next) == 0) {
            return;
        }
        if (in.get() == '\n') {
            ++line;
        }
    }
}

// The text that stands where a number could not be read; the stream stays failed.
std::string foundText(std::istream& in) {
    // Extraction does nothing on a failed stream, so the state is cleared first. That also wipes
    // eofbit, which is why callers test eof() before calling this.
    in.clear();
    std::string token;
    in >> token;
    in.setstate(std::ios::failbit);
    return token;
}

constexpr const char* commaHint = "; write numbers with a decimal point, not a comma";

void readSurvey(std::istream& in, CrossSection& section) {
    const std::string& name = section.fileName1;
    std::string scratch;
    std::getline(in, scratch); // header line
    int line = 2;
    std::int32_t counter = 0;
    while (!in.eof()) {
        skipBlanks(in, line);
        // Kept apart from `line`, because station and elevation may stand on later lines than
        // their label.
        const int labelLine = line;
        if (!(in >> scratch)) {
            break; // only whitespace was left: the survey ends here
        }
        double station = 0.0;
        double elevation = 0.0;
        const char* missing = "station";
        skipBlanks(in, line);
        if (in >> station) {
            missing = "elevation";
            skipBlanks(in, line);
            in >> elevation;
        }
        if (!in) {
            // The line of the token that could not be read: without its label, a point line
            // lends its station to the label of the line before.
            const std::string where = name + ", line " + std::to_string(line) + ": ";
            // Running out of input and meeting an unreadable token both fail the stream; only the
            // first has eofbit set.
            if (in.eof()) {
                section.readProblem = where + "the point " + scratch + " has no " + missing +
                                      ": the file ends before it";
                return;
            }
            const std::string found = foundText(in);
            // For "12,5 3.4" the station reads as 12 and the elevation then fails at ",5", so the
            // fault lies in the station although the elevation could not be read.
            if (found[0] == ',' && std::string(missing) == "elevation") {
                section.readProblem = where + "the station of point " + scratch +
                                      " is written with a decimal comma: found \"" + found +
                                      "\" after it" + commaHint;
            } else {
                section.readProblem = where + "cannot read the " + std::string(missing) +
                                      " of point " + scratch + " as a number: found \"" + found +
                                      "\"" + (found[0] == ',' ? commaHint : "");
            }
            return;
        }
        // A comma right after the elevation and a digit after it: a decimal comma, which would
        // leave the elevation at its integer part and the rest as a remark.
        if (in.good() && in.peek() == ',') {
            in.get();
            // "3,4" is reported, while in "3, left bank" no digit follows the comma, so it is put
            // back and goes with the remark.
            if (std::isdigit(in.peek()) != 0) {
                section.readProblem = name + ", line " + std::to_string(line) +
                                      ": the elevation of point " + scratch +
                                      " is written with a decimal comma: found \"," +
                                      foundText(in) + "\" after it" + commaHint;
                return;
            }
            in.unget();
        }
        // Tested once a further point has been read but before it is stored, so a survey of
        // exactly maxSurveyPoints is accepted.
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
        // Both indices start as the zero-based position in the survey.
        point.index1 = counter;
        point.index2 = counter;
        point.tag = "original";
        section.rawPoints.push_back(point);
        // rawLines runs parallel to rawPoints: the same index gives the line on which the point's
        // label stood.
        section.rawLines.push_back(labelLine);
        ++counter;
        // The rest of the point line is a remark, whatever its length.
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        // Without eofbit, ignore() stopped by consuming a line break, which skipBlanks will not
        // see.
        if (!in.eof()) {
            ++line;
        }
    }
}

void readZoneStations(std::istream& in, CrossSection& section) {
    const std::string& name = section.fileName2;
    std::string scratch;
    std::getline(in, scratch); // header line
    // The label is a single word; a second word would be taken for the first station and reported
    // as unreadable.
    if (!(in >> scratch)) {
        section.readProblem = name + ": the label before the four stations is missing: the file "
                                     "ends after its header line";
        return;
    }
    struct Zone {
        double* member;
        const char* what;
    };
    // The order of this table is the order of the values in the file. Each value is stored as soon
    // as it is read, so a failure leaves the earlier members set.
    const Zone zones[] = {
        {&section.leftLimitStation, "left limit of the channel zone"},
        {&section.rightLimitStation, "right limit of the channel zone"},
        {&section.mainLeftStation, "left boundary of the main channel"},
        {&section.mainRightStation, "right boundary of the main channel"},
    };
    int position = 1;
    for (const Zone& zone : zones) {
        double value = 0.0;
        if (!(in >> value)) {
            const std::string what = "the " + std::string(zone.what) + " (value " +
                                     std::to_string(position) + " after the label)";
            section.readProblem = in.eof()
                                      ? name + ": " + what + " is missing: the file ends before it"
                                      : name + ": cannot read " + what + " as a number: found \"" +
                                            foundText(in) + "\"";
            return;
        }
        *zone.member = value;
        ++position;
    }
}

} // namespace

CrossSection::CrossSection() : CrossSection(std::string()) {}

// Opens both inputs straight away and ends the run if either cannot be opened; reading waits for
// readGeometry().
CrossSection::CrossSection(const std::string& directory)
    : fileName1("crosssection1.dat"), fileName2("crosssection2.dat") {
    if (!openInput(input1, pathIn(directory, fileName1))) {
        endRun("Unable to open " + fileName1);
    }
    if (!openInput(input2, pathIn(directory, fileName2))) {
        endRun("Unable to open " + fileName2);
    }
}

// Opens nothing but still sets the file names, since readGeometryFrom() quotes them in its
// messages for whatever streams it is given.
CrossSection::CrossSection(NoFile)
    : fileName1("crosssection1.dat"), fileName2("crosssection2.dat") {}

void CrossSection::readGeometry() {
    readGeometryFrom(input1, input2, *this);
}

void readGeometryFrom(std::istream& in1, std::istream& in2, CrossSection& section) {
    // Fixes the decimal point as the separator, whatever the global locale; the comma checks above
    // depend on it.
    in1.imbue(std::locale::classic());
    in2.imbue(std::locale::classic());
    readSurvey(in1, section);
    if (section.readProblem.empty()) {
        readZoneStations(in2, section);
    }
}

} // namespace tallorn
