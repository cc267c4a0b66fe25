#pragma once

#include "core/transport/formula.hpp"
#include "util/token_reader.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tallorn {

// The run parameters, as read from "flowData.dat" and converted to internal units.
struct FlowData {
    std::string fileName = "flowData.dat";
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

    // Where the reading first failed, for the check after reading: the reader keeps the stream
    // semantics (a value that cannot be read leaves it and every later value as they were).
    // Positions: -1 for the header line, 0 for
    // the label, then 1, 2, ... after it.
    TokenFailure readFailure;

    // The line of "flowData.dat" that holds each value, by its position after the label (0 for a
    // value not read), for the warnings.
    std::array<std::uint64_t, 10> valueLines{};

    // Given as the arguments of a function rather than read from the file: the messages then
    // name each value by its argument instead of its line and place after the label.
    bool arguments = false;
};

// The range of design discharges a run takes, m3/s.
inline constexpr double minDesignQ = 1e-6;
inline constexpr double maxDesignQ = 1e7;

// The bed material of the flow data.
inline Bed bedOf(const FlowData& flowData) {
    return {flowData.dm,          flowData.d90,        flowData.d30,
            flowData.reposeAngle, flowData.dStarGrain, nullptr};
}

} // namespace tallorn
