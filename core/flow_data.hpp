#pragma once

#include "util/files.hpp"
#include "util/token_reader.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

namespace tallorn {

// The run parameters, read once from "flowData.dat" and converted to internal units.
class FlowData {
public:
    // Opens "flowData.dat" in the current directory, or in `directory` when one is given; a file
    // that cannot be opened throws Failure (cannotOpen) with "Unable to open flowData.dat".
    FlowData();
    explicit FlowData(const std::string& directory);
    explicit FlowData(NoFile);
    FlowData(const FlowData&) = delete;
    FlowData& operator=(const FlowData&) = delete;

    // Reads every value from `input` and converts the units. Called exactly once.
    void readFlowData();

    std::string fileName;
    std::ifstream input;
    double designQ = 0.0;           // design discharge, m3/s
    double slope = 0.0;             // bed slope, fraction (entered in percent)
    double dm = 0.0;                // mean grain diameter, m (entered in mm)
    double dStarGrain = 0.0;        // grain diameter for the dimensionless grain size, as entered
    double d90 = 0.0;               // grain diameter of which 90 % is finer, m (entered in mm)
    double d30 = 0.0;               // grain diameter of which 30 % is finer, m (entered in mm)
    double reposeAngle = 0.0;       // angle of repose of the bed material, rad (entered in degrees)
    std::string formulaKey = "MPM"; // formula keyword as written, quote characters included
    double minDepth = 0.05;         // minimum water depth for transport, m (not in the file)
    double kLeft = 0.0;             // Strickler coefficient left of the main channel, m^(1/3)/s
    double kRight = 0.0;            // Strickler coefficient right of the main channel, m^(1/3)/s

    // Where the reading first failed; the reader keeps the stream semantics (a value that cannot
    // be read leaves it and every later value as they were) and remembers the first failure
    // so that the check after reading can name it. Positions: -1 for the header line, 0 for
    // the label, then 1, 2, ... after it.
    TokenFailure readFailure;

    // The line of "flowData.dat" that holds each value, by its position after the label (0 for a
    // value not read), for the warnings.
    std::array<std::uint64_t, 10> valueLines{};
};

// Reads the flow-data text from `in` into `flowData`, exactly as readFlowData reads its file:
// header line, label, six numbers, the keyword, the extra numbers that the keyword calls for,
// then the unit conversions.
void readFlowDataFrom(std::istream& in, FlowData& flowData);

// The range of design discharges a run takes, m3/s.
inline constexpr double minDesignQ = 1e-6;
inline constexpr double maxDesignQ = 1e7;

// Checks the flow data once they are read. Returns an empty text when the run can go on,
// otherwise the one message that names what is wrong.
std::string checkFlowData(const FlowData& flowData);

// The values of checked flow data that a run takes but that lie far outside what rivers show,
// mostly a value entered in another unit: one text a value, in file order, each naming the file,
// the line, the value and the unit it is expected in. Empty when nothing looks wrong.
std::vector<std::string> flowDataWarnings(const FlowData& flowData);

} // namespace tallorn
