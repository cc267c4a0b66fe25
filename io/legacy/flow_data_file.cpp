/*
 * Reads or takes over the flow data of a run, converts them to internal units, and then judges
 * them in two steps: checkFlowData refuses, flowDataWarnings doubts. Both ways in end in
 * convertUnits, so the checks see the same units whether the values came from a file or as
 * arguments, and convert back when a message quotes a value. An unreadable value does not throw
 * while reading; the failure travels inside FlowData until checkFlowData reports it. The formula
 * keyword decides whether values 8 and 9 are read, how the ninth is named and which checks apply
 * to them.
 */
#include "io/legacy/flow_data_file.hpp"

#include "core/transport/registry.hpp"

#include "util/error.hpp"
#include "util/files.hpp"
#include "util/number_text.hpp"
#include "util/token_reader.hpp"

#include <cmath>
#include <fstream>
#include <locale>
#include <string>
#include <vector>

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

// The argument of each value, for flow data given as arguments.
const char* const argumentNames[] = {
    "label",         "design_discharge_m3s",
    "slope_percent", "dm_mm",
    "d90_mm",        "k_left",
    "k_right",       "formula",
    "d30_mm",
};

// A keyword that is not found counts as one without extra values, so reading stops after it and
// checkFlowData can still report the keyword itself.
ExtraValues extrasOf(const std::string& formulaKey) {
    const ReleaseKeyword* keyword = findReleaseKeyword(formulaKey);
    return keyword == nullptr ? ExtraValues::none : keyword->extras;
}

// Takes -1 for the header line and 0 to 9 for the values. The table ends at 8, so the ninth must
// be answered before the lookup, and its name is right once the keyword is known.
const char* nameOf(int position, const std::string& formulaKey) {
    if (position < 0) {
        return "header line";
    }
    if (position == 9) {
        return extrasOf(formulaKey) == ExtraValues::d30AndReposeAngle
                   ? "angle of repose in degrees"
                   : "grain diameter for the dimensionless grain size";
    }
    return valueNames[position];
}

// Takes positions 0 to 9; unlike nameOf it has no case for the header line, which arguments do not
// have.
const char* argumentOf(int position, const std::string& formulaKey) {
    if (position == 9) {
        return extrasOf(formulaKey) == ExtraValues::d30AndReposeAngle ? "repose_angle_deg"
                                                                      : "dstar_grain_m";
    }
    return argumentNames[position];
}

// The reader's conversions to internal units, from the values as written.
void convertUnits(FlowData& flowData) {
    // Must run exactly once on values as written, since a second run would divide again: a slope
    // of 0.6 % becomes 0.006, a dm of 64 mm becomes 0.064 m. dStarGrain is left as written.
    flowData.slope = flowData.slope / 100;
    flowData.dm = flowData.dm / 1000;
    flowData.d90 = flowData.d90 / 1000;
    flowData.d30 = flowData.d30 / 1000;
    // checkFlowData repeats this constant and this order of multiplying and dividing for its limit
    // of 90 degrees; change both together, or rounding could let 90 pass.
    flowData.reposeAngle = flowData.reposeAngle * 3.1415926535897;
    flowData.reposeAngle = flowData.reposeAngle / 180;
}

} // namespace

FlowData readFlowDataFrom(std::istream& in) {
    FlowData flowData;
    TokenReader reader(in);
    // Position -1 marks a failure at the header line, which readFailureMessage reports as an empty
    // file.
    reader.skipHeaderLine(-1, nameOf(-1, flowData.formulaKey));
    std::string label;
    reader.readWord(label, 0, nameOf(0, flowData.formulaKey));

    // Reads one number into `member` and notes the line it stood on, which lineOf later puts into
    // the warnings. The line is taken right after the read, before the reader moves on to the next
    // value.
    const auto number = [&](double& member, int position) {
        reader.readNumber(member, position, nameOf(position, flowData.formulaKey));
        flowData.valueLines.at(static_cast<std::size_t>(position)) = reader.line();
    };
    // The order of these calls is the order of the values in the file, and the positions index
    // valueNames and valueLines alike.
    number(flowData.designQ, 1);
    number(flowData.slope, 2);
    number(flowData.dm, 3);
    number(flowData.d90, 4);
    number(flowData.kLeft, 5);
    number(flowData.kRight, 6);
    // Read before the extra values because it decides whether they follow and what the ninth is
    // called.
    reader.readWord(flowData.formulaKey, 7, nameOf(7, flowData.formulaKey));

    // The copy is taken before the conversions: it holds dm as written, in millimetres.
    flowData.dStarGrain = flowData.dm;

    // With no extra values, and with an angle as the ninth, dStarGrain keeps the copy of dm taken
    // above; otherwise the ninth value replaces it.
    switch (extrasOf(flowData.formulaKey)) {
    case ExtraValues::none:
        break;
    case ExtraValues::d30AndReposeAngle:
        number(flowData.d30, 8);
        number(flowData.reposeAngle, 9);
        break;
    case ExtraValues::d30AndDStarGrain:
        number(flowData.d30, 8);
        number(flowData.dStarGrain, 9);
        break;
    }
    // The conversions run even after a failed read, so the numbers mean something only when
    // readFailure is clear; checkFlowData tests that before it looks at them.
    flowData.readFailure = reader.failure();
    convertUnits(flowData);
    return flowData;
}

FlowData flowDataFromArguments(FlowData written) {
    // The flag makes messages name arguments instead of lines and positions. Clearing readFailure
    // keeps a failure left in `written` from being reported in place of the value checks.
    written.arguments = true;
    written.readFailure = {};
    convertUnits(written);
    return written;
}

FlowData readCheckedFlowData(const std::string& directory) {
    const std::string name = "flowData.dat";
    std::ifstream input;
    if (!openInput(input, pathIn(directory, name))) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + name);
    }
    FlowData flowData = readFlowDataFrom(input);
    // Data that fail a check never reach the caller. Warnings are not collected here; a caller
    // that wants them calls flowDataWarnings on the result.
    if (const std::string problem = checkFlowData(flowData); !problem.empty()) {
        throw Failure(FailureKind::rejectedInput, problem);
    }
    return flowData;
}

namespace {

// For example "the bed slope in percent (value 2 after the label)".
std::string valueName(int position, const std::string& what) {
    return "the " + what + " (value " + std::to_string(position) + " after the label)";
}

// The value at `position` as a message names it: by its place after the label in the file, or by
// its argument.
std::string valueName(const FlowData& flowData, int position, const std::string& what) {
    if (flowData.arguments) {
        return "the " + what + " (" + argumentOf(position, flowData.formulaKey) + ")";
    }
    return valueName(position, what);
}

// The number read just before the value at `position`, or nothing when a word stands there.
const char* numberBefore(int position) {
    // Position 4 yields the name of dm and position 9 that of d30. Positions 1, 7 and 8 yield
    // null, so a leading comma there is blamed on the value itself.
    const int before = position - 1;
    return (before >= 1 && before <= 5) || before == 8 ? valueNames[before] : nullptr;
}

// The order of the tests matters: the header and label cases come first because they are not
// numbers, and the end of the file is settled before the text found is examined for commas.
std::string readFailureMessage(const FlowData& flowData) {
    const TokenFailure& failure = flowData.readFailure;
    const std::string prefix = flowData.fileName + ": ";
    if (failure.position < 0) {
        return prefix + "the file is empty";
    }
    if (failure.position == 0) {
        return prefix + "the label before the values is missing: the file ends" +
               (failure.endOfFile ? " after its header line" : "");
    }
    const std::string name = valueName(failure.position, failure.what);
    const char* const commaHint = "; write numbers with a decimal point, not a comma";
    if (failure.decimalComma) {
        return prefix + name + " is written with a decimal comma: found \"" + failure.found +
               "\" after it" + commaHint;
    }
    if (failure.endOfFile) {
        return prefix + name + " is missing: the file ends before it";
    }
    // A decimal comma stops the number before it at the comma: the value at fault is the one
    // before, which was read as its integer part.
    const char* before = failure.position >= 2 ? numberBefore(failure.position) : nullptr;
    // With dm written as "64,5" and read as 64, position 4 meets ",5"; the message then names
    // value 3 and not d90.
    if (failure.found[0] == ',' && before != nullptr) {
        return prefix + valueName(failure.position - 1, before) +
               " is written with a decimal comma: found \"" + failure.found + "\" after it" +
               commaHint;
    }
    std::string message =
        prefix + "cannot read " + name + " as a number: found \"" + failure.found + "\"";
    // A comma further inside the text, or a leading one with no number before it, still earns the
    // hint.
    if (failure.found.find(',') != std::string::npos) {
        message += commaHint;
    }
    return message;
}

// A value that must be finite and greater than 0; `written` is the value in the unit of the
// file, for the message.
std::string positive(const FlowData& flowData, double value, double written, int position) {
    // Infinity and NaN are refused along with zero and negative values. `value` is tested in the
    // internal unit, while `written` is what the user entered and will recognise.
    if (std::isfinite(value) && value > 0.0) {
        return {};
    }
    return flowData.fileName + ": " +
           valueName(flowData, position, nameOf(position, flowData.formulaKey)) +
           " must be greater than 0; found " + printedNumber(written);
}

} // namespace

std::string checkFlowData(const FlowData& flowData) {
    // Comes before the other checks, because after a failed read the members need not hold values
    // from the file.
    if (flowData.readFailure.failed) {
        return readFailureMessage(flowData);
    }
    const std::string& key = flowData.formulaKey;
    if (findFormula(key) == nullptr) {
        return flowData.fileName + ": " + valueName(flowData, 7, valueNames[7]) + " is " + key +
               ", which names no formula; write one of " + keywordChoices() +
               ", quote characters included";
    }
    const ExtraValues extras = extrasOf(key);
    // All six messages are built first, then the first that is not empty is returned, so the
    // earliest fault in file order is reported. The factors undo convertUnits: a slope of 0.006 is
    // quoted as 0.6.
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
        return flowData.fileName + ": " + valueName(flowData, 1, valueNames[1]) + " is " +
               printedNumber(flowData.designQ) + "; a run takes at most " +
               printedNumber(maxDesignQ) + " m3/s";
    }
    // Zero, negative and non-finite discharges were refused above, so this meets small positive
    // ones.
    if (flowData.designQ < minDesignQ) {
        return flowData.fileName + ": " + valueName(flowData, 1, valueNames[1]) + " is " +
               printedNumber(flowData.designQ) + "; a run takes at least " +
               printedNumber(minDesignQ) + " m3/s";
    }
    // Without extra values d30 was not read, so it is not judged.
    if (extras != ExtraValues::none) {
        std::string message = positive(flowData, flowData.d30, flowData.d30 * 1000, 8);
        if (!message.empty()) {
            return message;
        }
    }
    if (extras == ExtraValues::d30AndReposeAngle) {
        // The same conversion as the reader's, so that 90 degrees as written is excluded.
        const double rightAngle = 90 * 3.1415926535897 / 180;
        const double angle = flowData.reposeAngle;
        // Written as a negated "inside the range", so that NaN is refused too. Both ends are
        // excluded.
        if (!(std::isfinite(angle) && angle > 0.0 && angle < rightAngle)) {
            return flowData.fileName + ": " + valueName(flowData, 9, nameOf(9, key)) +
                   " must lie strictly between 0 and 90; found " +
                   printedNumber(angle * 180 / 3.1415926535897);
        }
    }
    // Quoted without a factor because convertUnits leaves it alone. For other keywords it is a
    // copy of dm, which was checked above.
    if (extras == ExtraValues::d30AndDStarGrain) {
        return positive(flowData, flowData.dStarGrain, flowData.dStarGrain, 9);
    }
    return {};
}

namespace {

// Bounds of the values that natural channels show; a value beyond them was most likely entered
// in another unit.
constexpr double minSlopePercent = 0.01;
// The warning texts spell these bounds out as words, so a changed constant needs its text changed
// as well. A value exactly on a bound raises no warning.
constexpr double maxSlopePercent = 30.0;
constexpr double minGrainMm = 0.06; // silt below, which moves in suspension, not as bedload
constexpr double maxGrainMm = 4000.0;
constexpr double minStrickler = 5.0;
constexpr double maxStrickler = 100.0;

// Flow data given as arguments have no lines, so they are placed by argument name. For a file,
// `position` must be that of a number that was read, since lines are noted for numbers and not for
// the label or keyword.
std::string lineOf(const FlowData& flowData, int position) {
    if (flowData.arguments) {
        return flowData.fileName + ", " + argumentOf(position, flowData.formulaKey) + ": ";
    }
    return flowData.fileName + ", line " +
           std::to_string(flowData.valueLines.at(static_cast<std::size_t>(position))) + ": ";
}

void grainSize(const FlowData& flowData, std::vector<std::string>& warnings, int position,
               const char* name, double metres) {
    const double mm = metres * 1000;
    // An empty `side` means the size is within bounds. A grain of 20 mm entered in metres as 0.02
    // comes out as 0.02 mm and is reported as below 0.06 mm.
    const char* side = mm < minGrainMm ? "below 0.06 mm" : mm > maxGrainMm ? "above 4,000 mm" : "";
    if (*side == '\0') {
        return;
    }
    warnings.push_back(lineOf(flowData, position) + "the grain diameter " + name + " is " +
                       printedNumber(mm) + " mm, " + side +
                       ": grain diameters are entered in millimetres (64 for 64 mm, 0.064 m)");
}

void strickler(const FlowData& flowData, std::vector<std::string>& warnings, int position,
               const char* zone, double k) {
    if (k >= minStrickler && k <= maxStrickler) {
        return;
    }
    std::string text = lineOf(flowData, position) + "the Strickler coefficient of the " + zone +
                       " zone is " + printedNumber(k) +
                       " m^(1/3)/s, outside 5 to 100 m^(1/3)/s: it is entered as Strickler k in "
                       "m^(1/3)/s, the inverse of Manning's n";
    // A value below 1 looks like a Manning's n, so the text offers its inverse: 0.04 gives k = 25.
    // The division relies on checkFlowData having refused zero.
    if (k < 1) {
        text += " (a Manning's n of " + printedNumber(k) + " is k = " + printedNumber(1 / k) + ")";
    }
    warnings.push_back(text);
}

} // namespace

std::string flowDataPlace(const FlowData& flowData, int position) {
    return lineOf(flowData, position);
}

// Expects data that passed checkFlowData. The calls follow the file order, which is the order of
// the returned texts.
std::vector<std::string> flowDataWarnings(const FlowData& flowData) {
    std::vector<std::string> warnings;
    const double slopePercent = flowData.slope * 100;
    // A slope of 0.6 % entered as the ratio 0.006 is 0.006 % here and falls below the lower bound.
    if (slopePercent < minSlopePercent || slopePercent > maxSlopePercent) {
        warnings.push_back(lineOf(flowData, 2) + "the bed slope is " + printedNumber(slopePercent) +
                           " %, " +
                           (slopePercent < minSlopePercent ? "below 0.01 %" : "above 30 %") +
                           ": the slope is entered in percent (0.6 for 0.6 %)");
    }
    grainSize(flowData, warnings, 3, "dm", flowData.dm);
    grainSize(flowData, warnings, 4, "d90", flowData.d90);
    // Equal diameters pass, as in a bed of one grain size. This can come on top of the size
    // warnings above.
    if (flowData.d90 < flowData.dm) {
        warnings.push_back(lineOf(flowData, 4) + "the grain diameter d90 (" +
                           printedNumber(flowData.d90 * 1000) + " mm) is below dm (" +
                           printedNumber(flowData.dm * 1000) +
                           " mm): 90 % of the bed material is finer than d90, so d90 is at least "
                           "dm; both are entered in millimetres, dm before d90");
    }
    strickler(flowData, warnings, 5, "left", flowData.kLeft);
    strickler(flowData, warnings, 6, "right", flowData.kRight);
    // The line of d30 is noted for these keywords alone, so the same condition guards its warning.
    if (extrasOf(flowData.formulaKey) != ExtraValues::none) {
        grainSize(flowData, warnings, 8, "d30", flowData.d30);
    }
    return warnings;
}

} // namespace tallorn
