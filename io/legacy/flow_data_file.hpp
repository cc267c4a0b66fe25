#pragma once

#include "core/flow_data.hpp"

#include <istream>
#include <string>
#include <vector>

namespace tallorn {

// Reads the flow-data text from `in`: header line, label, six numbers, the keyword, the extra
// numbers that the keyword calls for, then the unit conversions. The first value that cannot be
// read is kept in readFailure for checkFlowData.
FlowData readFlowDataFrom(std::istream& in);

// Checks the flow data once they are read. Returns an empty text when the run can go on,
// otherwise the one message that names what is wrong.
std::string checkFlowData(const FlowData& flowData);

// The values of checked flow data that a run takes but that lie far outside what rivers show,
// mostly a value entered in another unit: one text a value, in file order, each naming the file,
// the line, the value and the unit it is expected in. Empty when nothing looks wrong.
std::vector<std::string> flowDataWarnings(const FlowData& flowData);

// Opens, reads and checks "flowData.dat" in `directory` (the working directory when empty).
// Throws Failure: cannotOpen ("Unable to open flowData.dat"), or rejectedInput with the message
// of checkFlowData.
FlowData readCheckedFlowData(const std::string& directory);

} // namespace tallorn
