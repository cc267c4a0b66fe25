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

// The flow data given value by value, as the arguments of a function: `written` holds each value
// in the unit of the file (the slope in percent, grain sizes in mm, the angle of repose in
// degrees), and dStarGrain as the file's reader takes it (dm as written for the formulas that do
// not read it). Converted as the reader converts them; the messages of checkFlowData and
// flowDataWarnings name the arguments (design_discharge_m3s, slope_percent, dm_mm, d90_mm,
// k_left, k_right, formula, d30_mm, repose_angle_deg, dstar_grain_m) after `written.fileName`.
FlowData flowDataFromArguments(FlowData written);

// Checks the flow data once they are read. Returns an empty text when the run can go on,
// otherwise the one message that names what is wrong.
std::string checkFlowData(const FlowData& flowData);

// The values of checked flow data that a run takes but that lie far outside what rivers show,
// mostly a value entered in another unit: one text a value, in file order, each naming the file,
// the line, the value and the unit it is expected in. Empty when nothing looks wrong.
std::vector<std::string> flowDataWarnings(const FlowData& flowData);

// Where a value of the flow data stands, as the warnings name it: "flowData.dat, line 2: ", or
// the argument for flow data given as arguments; `position` after the label (5 kLeft, 6 kRight).
std::string flowDataPlace(const FlowData& flowData, int position);

// Opens, reads and checks "flowData.dat" in `directory` (the working directory when empty).
// Throws Failure: cannotOpen ("Unable to open flowData.dat"), or rejectedInput with the message
// of checkFlowData.
FlowData readCheckedFlowData(const std::string& directory);

} // namespace tallorn
