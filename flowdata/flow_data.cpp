#include "flowdata/flow_data.hpp"

#include "app/fatal.hpp"
#include "util/number_text.hpp"
#include "util/files.hpp"

#include <cmath>
#include <locale>

namespace tallorn {

namespace {

// What each value of the file is, by its position after the label (0 is the label itself);
// the ninth depends on the keyword.
const char* const valueNames[] = {
    "label",
    "design discharge in m3/s",
    "bed slope in percent",
    "mean grain diameter dm in mm",
    "grain diameter d90 in mm",
    "Strickler coefficient of the left zone",
    "Strickler coefficient of the right zone",
    "formula keyword",
    "grain diameter d30 in mm",
};

const char* nameOf(int position, const std::string& formulaKey) {
    if (position < 0) {
        return "header line";
    }
    if (position == 9) {
        return formulaKey == keySJ ? "angle of repose in degrees"
                                   : "grain diameter for the dimensionless grain size";
    }
    return valueNames[position];
}

// Records the first value that could not be read, with the text that stands where it was
// expected, and leaves the stream failed as the formatted extraction left it.
void noteFailure(std::istream& in, std::streampos start, FlowData& flowData, int position) {
    FlowDataReadFailure& failure = flowData.readFailure;
    if (failure.failed) {
        return;
    }
    failure.failed = true;
    failure.position = position;
    failure.what = nameOf(position, flowData.formulaKey);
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
void readNumber(std::istream& in, FlowData& flowData, double& member, int position) {
    const std::streampos start = in.good() ? in.tellg() : std::streampos(-1);
    double value = 0.0;
    if (in >> value) {
        member = value;
    } else {
        noteFailure(in, start, flowData, position);
    }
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
        noteFailure(in, std::streampos(-1), flowData, -1);
    }

    const std::streampos labelStart = in.good() ? in.tellg() : std::streampos(-1);
    if (!(in >> scratch)) {
        noteFailure(in, labelStart, flowData, 0);
    }

    readNumber(in, flowData, flowData.designQ, 1);
    readNumber(in, flowData, flowData.slope, 2);
    readNumber(in, flowData, flowData.dm, 3);
    readNumber(in, flowData, flowData.d90, 4);
    readNumber(in, flowData, flowData.kLeft, 5);
    readNumber(in, flowData, flowData.kRight, 6);

    const std::streampos keyStart = in.good() ? in.tellg() : std::streampos(-1);
    std::string key;
    if (in >> key) {
        flowData.formulaKey = key;
    } else {
        noteFailure(in, keyStart, flowData, 7);
    }

    // The copy is taken before the conversions: it holds dm as written, in millimetres.
    flowData.dStarGrain = flowData.dm;

    if (flowData.formulaKey == keySJ) {
        readNumber(in, flowData, flowData.d30, 8);
        readNumber(in, flowData, flowData.reposeAngle, 9);
    }
    if (flowData.formulaKey == keyRickenmann) {
        readNumber(in, flowData, flowData.d30, 8);
        readNumber(in, flowData, flowData.dStarGrain, 9);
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

// The number read just before the value at `position`, or nothing when a word stands there.
const char* numberBefore(int position) {
    const int before = position - 1;
    return (before >= 1 && before <= 5) || before == 8 ? valueNames[before] : nullptr;
}

std::string readFailureMessage(const FlowData& flowData) {
    const FlowDataReadFailure& failure = flowData.readFailure;
    const std::string prefix = flowData.fileName + ": ";
    if (failure.position < 0) {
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
    const char* const commaHint = "; write numbers with a decimal point, not a comma";
    // A decimal comma stops the number before it at the comma: the value at fault is the one
    // before, which was read as its integer part.
    const char* before = failure.position >= 2 ? numberBefore(failure.position) : nullptr;
    if (failure.found[0] == ',' && before != nullptr) {
        return prefix + valueName(failure.position - 1, before) +
               " is written with a decimal comma: found \"" + failure.found + "\" after it" +
               commaHint;
    }
    std::string message =
        prefix + "cannot read " + name + " as a number: found \"" + failure.found + "\"";
    if (failure.found.find(',') != std::string::npos) {
        message += commaHint;
    }
    return message;
}

// A value that must be finite and greater than 0; `written` is the value in the unit of the
// file, for the message.
std::string positive(const FlowData& flowData, double value, double written, int position) {
    if (std::isfinite(value) && value > 0.0) {
        return {};
    }
    return flowData.fileName + ": " + valueName(position, nameOf(position, flowData.formulaKey)) +
           " must be greater than 0; found " + printedNumber(written);
}

} // namespace

std::string checkFlowData(const FlowData& flowData) {
    if (flowData.readFailure.failed) {
        return readFailureMessage(flowData);
    }
    const std::string& key = flowData.formulaKey;
    if (key != keyMPM && key != keyVAW && key != keySJ && key != keyRickenmann) {
        return flowData.fileName + ": " + valueName(7, valueNames[7]) + " is " + key +
               ", which names no formula; write one of \"MPM\", \"VAW\", \"S&J\" or "
               "\"Rickenmann\", quote characters included";
    }
    const std::string checks[] = {
        positive(flowData, flowData.designQ, flowData.designQ, 1),
        positive(flowData, flowData.slope, flowData.slope * 100, 2),
        positive(flowData, flowData.dm, flowData.dm * 1000, 3),
        positive(flowData, flowData.d90, flowData.d90 * 1000, 4),
        positive(flowData, flowData.kLeft, flowData.kLeft, 5),
        positive(flowData, flowData.kRight, flowData.kRight, 6),
    };
    for (const std::string& message : checks) {
        if (!message.empty()) {
            return message;
        }
    }
    // The discharge series adds a tenth of the design discharge ten times: far above any river
    // the sum would overflow, and at a vanishing discharge the tenth would round to nothing.
    if (flowData.designQ > maxDesignQ) {
        return flowData.fileName + ": " + valueName(1, valueNames[1]) + " is " +
               printedNumber(flowData.designQ) + "; a run takes at most " +
               printedNumber(maxDesignQ) + " m3/s";
    }
    if (flowData.designQ < minDesignQ) {
        return flowData.fileName + ": " + valueName(1, valueNames[1]) + " is " +
               printedNumber(flowData.designQ) + "; a run takes at least " +
               printedNumber(minDesignQ) + " m3/s";
    }
    if (key == keySJ || key == keyRickenmann) {
        std::string message = positive(flowData, flowData.d30, flowData.d30 * 1000, 8);
        if (!message.empty()) {
            return message;
        }
    }
    if (key == keySJ) {
        // The same conversion as the reader's, so that 90 degrees as written is excluded.
        const double rightAngle = 90 * 3.1415926535897 / 180;
        const double angle = flowData.reposeAngle;
        if (!(std::isfinite(angle) && angle > 0.0 && angle < rightAngle)) {
            return flowData.fileName + ": " + valueName(9, nameOf(9, key)) +
                   " must lie strictly between 0 and 90; found " +
                   printedNumber(angle * 180 / 3.1415926535897);
        }
    }
    if (key == keyRickenmann) {
        return positive(flowData, flowData.dStarGrain, flowData.dStarGrain, 9);
    }
    return {};
}

} // namespace tallorn
