// What release 3 does where the two releases differ: the formulas take the discharge state of
// the section, Rickenmann computes its Froude-scaled rate, and the top width is recorded.
#include "core/geometry/cross_section.hpp"
#include "core/transport/formulas.hpp"

#include <cmath>

namespace tallorn {

void MPM::compute(const FlowData& flowData, const double& depth, const double& /*discharge*/,
                  const double& /*topWidth*/, const double& /*flowArea*/) {
    rates(flowData, depth);
}

void VAW::compute(const FlowData& flowData, const double& depth, const double& /*discharge*/,
                  const double& /*topWidth*/, const double& /*flowArea*/) {
    rates(flowData, depth);
}

void S_J::compute(const FlowData& flowData, const double& depth, const double& /*discharge*/,
                  const double& /*topWidth*/, const double& /*flowArea*/) {
    rates(flowData, depth);
}

void Rickenmann::compute(const FlowData& flowData, const double& depth, const double& discharge,
                         const double& topWidth, const double& flowArea) {
    rates(flowData, depth, discharge, topWidth, flowArea);
}

void applyFormula(Bedload& formula, const FlowData& flowData, const double& depth,
                  const double& discharge, const double& topWidth, const double& flowArea) {
    formula.compute(flowData, depth, discharge, topWidth, flowArea);
}

void recordTopWidth(CrossSection& section) {
    section.topWidth = std::fabs(section.rightEdge - section.leftEdge);
}

} // namespace tallorn
