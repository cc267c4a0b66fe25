#include "flowdata/flow_data.hpp"

#include "app/fatal.hpp"
#include "app/files.hpp"

#include <cmath>
#include <locale>
#include <sstream>

namespace tallorn {

namespace {

// Records the first value that could not be read, with the text that stands where it was
// expected, and leaves the stream failed as the formatted extraction left it.
void noteFailure(std::istream& in, std::streampos start, FlowData& flowData, int position,
                 const char* what) {
    FlowDataReadFailure& failure = flowData.readFailure;
    if (failure.failed) {
        return;
    }
    failure.failed = true;
    failure.position = position;
    failure.what = what;
    in.clear();
    if (start != std::streampos(-1)) {
        in.seekg(start);
    }
    std::string token;
    if (in >> token) {
        failure.found = token;
    } else {
        failure.endOfFile = true;
    }
    in.setstate(std::ios::failbit);
}

// Reads one number into `member`; a failed read leaves `member` as it was.
void readNumber(std::istream& in, FlowData& flowData, double& member, int position,
                const char* what) {
    const std::streampos start = in.good() ? in.tellg() : std::streampos(-1);
    double value = 0.0;
    if (in >> value) {
        member = value;
    } else {
        noteFailure(in, start, flowData, position, what);
    }
}

std::string printed(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

} // namespace

FlowData::FlowData() : FlowData(std::string()) {}

FlowData::FlowData(const std::string& directory) : fileName("flowData.dat") {
    if (!openInput(input, pathIn(directory, fileName))) {
        endRun("Unable to open " + fileName);
    }
}

FlowData::FlowData(NoFile) : fileName("flowData.dat") {}

void FlowData::readFlowData() {
    readFlowDataFrom(input, *this);
}

void readFlowDataFrom(std::istream& in, FlowData& flowData) {
    in.imbue(std::locale::classic());
    std::string scratch;
    if (!std::getline(in, scratch)) { // the header line, never interpreted
        noteFailure(in, std::streampos(-1), flowData, 0, "header line");
    }

    const std::streampos labelStart = in.good() ? in.tellg() : std::streampos(-1);
    if (!(in >> scratch)) {
        noteFailure(in, labelStart, flowData, 0, "label");
    }

    readNumber(in, flowData, flowData.designQ, 1, "design discharge in m3/s");
    readNumber(in, flowData, flowData.slope, 2, "bed slope in percent");
    readNumber(in, flowData, flowData.dm, 3, "mean grain diameter dm in mm");
    readNumber(in, flowData, flowData.d90, 4, "grain diameter d90 in mm");
    readNumber(in, flowData, flowData.kLeft, 5, "Strickler coefficient of the left zone");
    readNumber(in, flowData, flowData.kRight, 6, "Strickler coefficient of the right zone");

    const std::streampos keyStart = in.good() ? in.tellg() : std::streampos(-1);
    std::string key;
    if (in >> key) {
        flowData.formulaKey = key;
    } else {
        noteFailure(in, keyStart, flowData, 7, "formula keyword");
    }

    // The copy is taken before the conversions: it holds dm as written, in millimetres.
    flowData.dStarGrain = flowData.dm;

    if (flowData.formulaKey == keySJ) {
        readNumber(in, flowData, flowData.d30, 8, "grain diameter d30 in mm");
        readNumber(in, flowData, flowData.reposeAngle, 9, "angle of repose in degrees");
    }
    if (flowData.formulaKey == keyRickenmann) {
        readNumber(in, flowData, flowData.d30, 8, "grain diameter d30 in mm");
        readNumber(in, flowData, flowData.dStarGrain, 9,
                   "grain diameter for the dimensionless grain size");
    }

    flowData.slope = flowData.slope / 100;
    flowData.dm = flowData.dm / 1000;
    flowData.d90 = flowData.d90 / 1000;
    flowData.d30 = flowData.d30 / 1000;
    flowData.reposeAngle = flowData.reposeAngle * 3.1415926535897;
    flowData.reposeAngle = flowData.reposeAngle / 180;
}

namespace {

std::string valueName(int position, const std::string& what) {
    return "the " + what + " (value " + std::to_string(position) + " after the label)";
}

std::string readFailureMessage(const FlowData& flowData) {
    const FlowDataReadFailure& failure = flowData.readFailure;
    const std::string prefix = flowData.fileName + ": ";
    if (failure.position == 0 && failure.what == "header line") {
        return prefix + "the file is empty";
    }
    if (failure.position == 0) {
        return prefix + "the label before the values is missing: the file ends" +
               (failure.endOfFile ? " after its header line" : "");
    }
    const std::string name = valueName(failure.position, failure.what);
    if (failure.endOfFile) {
        return prefix + name + " is missing: the file ends before it";
    }
    std::string message =
        prefix + "cannot read " + name + " as a number: found \"" + failure.found + "\"";
    if (failure.found.find(',') != std::string::npos) {
        message += "; write numbers with a decimal point, not a comma";
    }
    return message;
}

// A value that must be finite and greater than 0; `written` is the value in the unit of the
// file, for the message.
std::string positive(const FlowData& flowData, double value, double written, int position,
                     const char* what) {
    if (std::isfinite(value) && value > 0.0) {
        return {};
    }
    return flowData.fileName + ": " + valueName(position, what) +
           " must be greater than 0; found " + printed(written);
}

} // namespace

std::string checkFlowData(const FlowData& flowData) {
    if (flowData.readFailure.failed) {
        return readFailureMessage(flowData);
    }
    const std::string& key = flowData.formulaKey;
    if (key != keyMPM && key != keyVAW && key != keySJ && key != keyRickenmann) {
        return flowData.fileName + ": " + valueName(7, "formula keyword") + " is " + key +
               ", which names no formula; write one of \"MPM\", \"VAW\", \"S&J\" or "
               "\"Rickenmann\", quote characters included";
    }
    const std::string checks[] = {
        positive(flowData, flowData.designQ, flowData.designQ, 1, "design discharge in m3/s"),
        positive(flowData, flowData.slope, flowData.slope * 100, 2, "bed slope in percent"),
        positive(flowData, flowData.dm, flowData.dm * 1000, 3, "mean grain diameter dm in mm"),
        positive(flowData, flowData.d90, flowData.d90 * 1000, 4, "grain diameter d90 in mm"),
        positive(flowData, flowData.kLeft, flowData.kLeft, 5,
                 "Strickler coefficient of the left zone"),
        positive(flowData, flowData.kRight, flowData.kRight, 6,
                 "Strickler coefficient of the right zone"),
    };
    for (const std::string& message : checks) {
        if (!message.empty()) {
            return message;
        }
    }
    // The discharge series adds a tenth of the design discharge ten times: far above any river
    // the sum would overflow, and at a vanishing discharge the tenth would round to nothing.
    if (flowData.designQ > maxDesignQ) {
        return flowData.fileName + ": " + valueName(1, "design discharge in m3/s") + " is " +
               printed(flowData.designQ) + "; a run takes at most " + printed(maxDesignQ) + " m3/s";
    }
    if (flowData.designQ < minDesignQ) {
        return flowData.fileName + ": " + valueName(1, "design discharge in m3/s") + " is " +
               printed(flowData.designQ) + "; a run takes at least " + printed(minDesignQ) +
               " m3/s";
    }
    if (key == keySJ || key == keyRickenmann) {
        std::string message =
            positive(flowData, flowData.d30, flowData.d30 * 1000, 8, "grain diameter d30 in mm");
        if (!message.empty()) {
            return message;
        }
    }
    if (key == keySJ) {
        // The same conversion as the reader's, so that 90 degrees as written is excluded.
        const double rightAngle = 90 * 3.1415926535897 / 180;
        const double angle = flowData.reposeAngle;
        if (!(std::isfinite(angle) && angle > 0.0 && angle < rightAngle)) {
            return flowData.fileName + ": " + valueName(9, "angle of repose in degrees") +
                   " must lie strictly between 0 and 90; found " +
                   printed(angle * 180 / 3.1415926535897);
        }
    }
    if (key == keyRickenmann) {
        return positive(flowData, flowData.dStarGrain, flowData.dStarGrain, 9,
                        "grain diameter for the dimensionless grain size");
    }
    return {};
}

} // namespace tallorn
