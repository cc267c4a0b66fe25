// Fuzzes the reader of "flowData.dat" and the check after it, on the fuzzer's bytes as the file
// text. A text the check accepts must be fit for a run: its keyword names a formula, and its
// design discharge gives the ten discharges of the run.
#include "core/flow_data.hpp"
#include "core/geometry/cross_section.hpp"
#include "core/transport/formula_table.hpp"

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
    tallorn::FlowData flowData(tallorn::noFile);
    tallorn::readFlowDataFrom(in, flowData);
    const std::string problem = tallorn::checkFlowData(flowData);
    if (!problem.empty()) {
        return 0;
    }
    if (tallorn::findFormula(flowData.formulaKey) == nullptr) {
        fail("the formula keyword names no formula", flowData);
    }
    // The discharge series on the smallest section that can be prepared.
    tallorn::CrossSection section(tallorn::noFile);
    section.rawPoints.resize(2);
    section.rawPoints[0].elevation = 1.0;
    section.rawPoints[1].station = 1.0;
    section.rawPoints[1].index1 = 1;
    section.rawPoints[1].index2 = 1;
    section.prepareSection(flowData.d90, flowData.designQ);
    if (section.discharges.size() != 10) {
        fail("the discharge series does not hold ten values", flowData);
    }
    return 0;
}
