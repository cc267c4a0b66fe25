// Fuzzes the reader of "flowData.dat" and the check after it, on the fuzzer's bytes as the file
// text. A text the check accepts must be fit for a run: its keyword names a formula, and its
// design discharge gives the ten discharges of the run.
#include "core/geometry/profile.hpp"
#include "core/transport/registry.hpp"
#include "io/legacy/flow_data_file.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

[[noreturn]] void fail(const char* what, const tallorn::FlowData& flowData) {
    std::fprintf(stderr, "accepted flow data unfit for a run: %s (designQ %.17g)\n", what,
                 flowData.designQ);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const tallorn::FlowData flowData = tallorn::readFlowDataFrom(in);
    const std::string problem = tallorn::checkFlowData(flowData);
    if (!problem.empty()) {
        return 0;
    }
    if (tallorn::findFormula(flowData.formulaKey) == nullptr) {
        fail("the formula keyword names no formula", flowData);
    }
    if (tallorn::releaseDischarges(flowData.designQ).size() != 10) {
        fail("the discharge series does not hold ten values", flowData);
    }
    return 0;
}
