// What release 2 does where the two releases differ: the formulas see only the flow data and
// the local depth, Rickenmann computes nothing, and the top width is never recorded.
#include "core/geometry/cross_section.hpp"
#include "core/transport/formulas.hpp"

namespace tallorn {

void MPM::compute(const FlowData& flowData, const double& depth) {
    rates(flowData, depth);
}

void VAW::compute(const FlowData& flowData, const double& depth) {
    rates(flowData, depth);
}

void S_J::compute(const FlowData& flowData, const double& depth) {
    rates(flowData, depth);
}

// Release 2 has no Froude factor for Rickenmann and writes none of the results: the totals of
// a run rest on the zero rates of a new formula object.
void Rickenmann::compute(const FlowData& /*flowData*/, const double& /*depth*/) {}

void applyFormula(Bedload& formula, const FlowData& flowData, const double& depth,
                  const double& /*discharge*/, const double& /*topWidth*/,
                  const double& /*flowArea*/) {
    formula.compute(flowData, depth);
}

void recordTopWidth(CrossSection& /*section*/) {}

} // namespace tallorn
