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

// The same on the texts of the three files, for tests and fuzzing.
RunInputs inputsFromTexts(const std::string& flowDataText, const std::string& surveyText,
                          const std::string& zonesText);

} // namespace tallorn
