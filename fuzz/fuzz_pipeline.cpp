// Fuzzes a whole run in process, in the driver's order: flow data, formula, geometry, section
// preparation, rating curve, then for each discharge its hydraulic state and transport. The
// input is flowData.dat, crosssection1.dat and crosssection2.dat joined with the file separator.
// Where the driver would end the run (a rejected input, a discharge outside the rating tables)
// this target stops instead, so every input stays in process and its coverage guides the
// fuzzer. No result file is written; fuzz_run covers the files and the fatal ends.
//
// What a sound run must hold is checked on the way: the edge points of every stage lie in the
// profile and have their inner neighbour, and every state and total is a finite number, the
// totals not negative.
#include "app/run.hpp"
#include "flowdata/flow_data.hpp"
#include "fuzz/fuzz_input.hpp"
#include "section/cross_section.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t maxInput = 4096; // bytes of the three files together

[[noreturn]] void fail(const char* what, double Q) {
    std::fprintf(stderr, "unsound run: %s (discharge %.17g)\n", what, Q);
    std::abort();
}

// Whether the rating tables can give a value for Q, as the discharge lookup takes it: an entry
// at or above Q, within 0.01 of Q or with an entry below it to interpolate from.
bool inRatingTables(const std::map<double, double>& table, double Q) {
    const auto hi = table.lower_bound(Q);
    if (hi == table.end()) {
        return false;
    }
    return std::fabs(hi->first - Q) <= 0.01 || hi != table.begin();
}

void checkEdgeTables(const tallorn::CrossSection& s) {
    const std::size_t n = s.points.size();
    const std::size_t stages = s.wseByQ.size();
    if (s.velocityByQ.size() != stages || s.areaByQ.size() != stages ||
        s.leftPointByQ.size() != stages || s.rightPointByQ.size() != stages) {
        fail("the rating tables differ in size", 0.0);
    }
    auto right = s.rightPointByQ.begin();
    for (const auto& [Q, left] : s.leftPointByQ) {
        if (left + 1 >= n) {
            fail("a left edge point without a point after it", Q);
        }
        if (right->second == 0 || right->second >= n) {
            fail("a right edge point without a point before it", Q);
        }
        if (left > right->second) {
            fail("the left edge point lies right of the right edge point", Q);
        }
        ++right;
    }
}

bool isFinite(double v) {
    return std::isfinite(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > maxInput) {
        return 0;
    }
    const auto texts = tallorn::fuzz::splitFiles<3>(data, size);

    tallorn::FlowData flowData(tallorn::noFile);
    std::istringstream flowText(texts[0]);
    tallorn::readFlowDataFrom(flowText, flowData);
    if (!tallorn::checkFlowData(flowData).empty()) {
        return 0;
    }
    const std::unique_ptr<tallorn::Bedload> formula = tallorn::createFormula(flowData.formulaKey);
    if (!formula) {
        return 0;
    }

    tallorn::CrossSection section(tallorn::noFile);
    section.formula = formula.get();
    section.kLeft = flowData.kLeft;
    section.kRight = flowData.kRight;
    std::istringstream surveyText(texts[1]);
    std::istringstream zoneText(texts[2]);
    tallorn::readGeometryFrom(surveyText, zoneText, section);
    if (!tallorn::checkGeometry(section).empty() || !tallorn::fuzz::withinFuzzBudget(section)) {
        return 0;
    }
    section.prepareSection(flowData.d90, flowData.designQ);
    section.buildRatingCurve(flowData.slope);
    checkEdgeTables(section);

    for (const double& Q : section.discharges) {
        if (!inRatingTables(section.wseByQ, Q)) {
            break; // the run ends here with the rating-curve error
        }
        section.locateDischarge(Q);
        if (!isFinite(section.wse) || !isFinite(section.flowArea) || !isFinite(section.leftEdge) ||
            !isFinite(section.rightEdge) || !isFinite(section.topWidth) ||
            !isFinite(section.meanVelocity)) {
            fail("a hydraulic state that is not a finite number", Q);
        }
        section.integrateTransport(flowData, Q);
        if (!isFinite(section.totalQG0) || !isFinite(section.totalQGD)) {
            fail("a transport total that is not a finite number", Q);
        }
        if (section.totalQG0 < 0 || section.totalQGD < 0) {
            fail("a negative transport total", Q);
        }
    }
    return 0;
}
