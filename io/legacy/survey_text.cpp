/*
 * Writes survey and zone files as text and replaces two coefficients inside an existing flow data
 * text. Numbers are written in round-trip form, so reading them back gives the same doubles. The
 * replacement first runs the text through the flow data reader and its check, then copies it piece
 * by piece.
 */
#include "io/legacy/survey_text.hpp"

#include "io/legacy/flow_data_file.hpp"
#include "util/error.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <sstream>

namespace tallorn {

std::string surveyLineText(const std::string& label, double station, double elevation,
                           const std::string& remark, const std::string& lineEnd) {
    std::string line = label + " ";
    appendRoundTripNumber(line, station);
    line += ' ';
    appendRoundTripNumber(line, elevation);
    if (!remark.empty()) {
        line += " " + remark;
    }
    return line + lineEnd;
}

std::string surveyFileText(const std::string& header, const Survey& survey) {
    std::string text = header + "\n";
    for (std::size_t i = 0; i < survey.points.size(); ++i) {
        // Labels and remarks may be shorter than the points: a missing label becomes the point's
        // number from 1, a missing remark is left out.
        text += surveyLineText(i < survey.labels.size() ? survey.labels[i] : std::to_string(i + 1),
                               survey.points[i].station, survey.points[i].elevation,
                               i < survey.remarks.size() ? survey.remarks[i] : std::string());
    }
    return text;
}

std::string zonesFileText(const std::string& header, const ZoneStations& zones) {
    std::string text = header + "\nzones";
    // The four stations are told apart by position alone, so this order must stay: the zone
    // limits, then the banks.
    for (const double station :
         {zones.leftLimit, zones.rightLimit, zones.mainLeft, zones.mainRight}) {
        text += ' ';
        appendRoundTripNumber(text, station);
    }
    return text + "\n";
}

std::string flowDataWithFloodplains(const std::string& text, const std::string& fileName,
                                    double kLeft, double kRight) {
    std::istringstream in(text);
    FlowData read = readFlowDataFrom(in);
    read.fileName = fileName;
    if (const std::string problem = checkFlowData(read); !problem.empty()) {
        throw Failure(FailureKind::rejectedInput, problem);
    }
    // The values line follows the header: its label, then Q, slope, dm, d90, kLeft, kRight.
    const std::size_t headerEnd = text.find('\n');
    std::string out = text.substr(0, headerEnd + 1);
    std::size_t at = headerEnd + 1;
    int token = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\r\n", at);
        // Blanks and line ends are copied as they stand, including those after the last token, so
        // the layout survives.
        out += text.substr(at, (start == std::string::npos ? text.size() : start) - at);
        if (start == std::string::npos) {
            break;
        }
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        // Token 0 is the label, so "main 12 0.002 0.03 0.08 25 25" with 20 and 30 becomes "main 12
        // 0.002 0.03 0.08 20 30". Later tokens are copied unchanged.
        if (token == 5 || token == 6) {
            out += roundTripNumber(token == 5 ? kLeft : kRight);
        } else {
            out += text.substr(start, end - start);
        }
        ++token;
        at = end;
    }
    return out;
}

} // namespace tallorn
