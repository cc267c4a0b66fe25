#pragma once

#include "core/flow_data.hpp"
#include "core/geometry/survey.hpp"

#include <string>
#include <vector>

namespace tallorn {

// The inputs of one run, read and checked: the flow data and the surveyed section, with what
// looks wrong in them.
struct RunInputs {
    FlowData flowData;
    Survey survey;
    // What looks wrong in the accepted inputs, without the "warning: " that the programs put
    // before each: the flow data's, then the geometry's, in file order.
    std::vector<std::string> warnings;
};

// Reads and checks "flowData.dat", then "crosssection1.dat" and "crosssection2.dat", in
// `directory` (the working directory when empty). Throws Failure: cannotOpen, or rejectedInput
// with the message that names the file, the line and the value.
RunInputs readRunInputs(const std::string& directory);

// The inputs given as values, as a front end's arguments: `flowData` from flowDataFromArguments
// and a survey given as a table (Survey::table). Checked and warned of as the files are, the
// messages naming the arguments and the rows. Throws Failure (rejectedInput).
RunInputs inputsFromValues(FlowData flowData, Survey survey);

// The fingerprint of a section's three input files: "fnv1a64-" and 16 hexadecimal digits of the
// 64-bit FNV-1a hash of flowData.dat, crosssection1.dat and crosssection2.dat in `directory`, each
// file's name and bytes in turn, so that a calibration can record the section it was fitted on.
// Empty when a file cannot be read. The second form hashes the three texts as the files' bytes.
std::string sectionFingerprint(const std::string& directory);
std::string sectionFingerprintOfTexts(const std::string& flowDataText,
                                      const std::string& surveyText, const std::string& zonesText);

// readRunInputs and sectionFingerprint of `directory` at once, each file read once: the same
// inputs, warnings, refusals (in the same order) and fingerprint.
struct FingerprintedInputs {
    RunInputs inputs;
    std::string fingerprint;
};
FingerprintedInputs readFingerprintedInputs(const std::string& directory);

// The same on the texts of the three files, for tests and fuzzing.
RunInputs inputsFromTexts(const std::string& flowDataText, const std::string& surveyText,
                          const std::string& zonesText);

} // namespace tallorn
