/*
 * Carries a run from the input files to the result files. The keyword read with the flow data
 * selects one formula object, which the section receives as a plain pointer. The geometry is read
 * and checked before the section is prepared and its rating curve built, and each discharge of
 * that curve then gives one result row.
 */
#include "app/run.hpp"

#include "app/fatal.hpp"
#include "flowdata/flow_data.hpp"
#include "output/result_files.hpp"
#include "section/cross_section.hpp"
#include "transport/formulas.hpp"

namespace tallorn {

std::unique_ptr<Bedload> createFormula(const std::string& formulaKey) {
    if (formulaKey == keyMPM) {
        return std::make_unique<MPM>(0.047);
    }
    if (formulaKey == keyVAW) {
        return std::make_unique<VAW>(0.04917);
    }
    if (formulaKey == keySJ) {
        return std::make_unique<S_J>(0.05);
    }
    if (formulaKey == keyRickenmann) {
        return std::make_unique<Rickenmann>(0.05);
    }
    return nullptr;
}

void attachAndReadSection(const FlowData& flowData, CrossSection& section, Bedload* formula) {
    if (formula == nullptr) {
        endRun(flowData.fileName + ": the formula keyword " + flowData.formulaKey +
               " names no formula");
    }
    section.formula = formula;
    section.kLeft = flowData.kLeft;
    section.kRight = flowData.kRight;
    section.readGeometry();
    // An empty text means the geometry is accepted; any other text becomes the message that ends
    // the run.
    if (const std::string problem = checkGeometry(section); !problem.empty()) {
        endRun(problem);
    }
}

int runTallorn() {
    // The formula object lives until the process ends, whichever way it ends.
    static std::unique_ptr<Bedload> formula;

    FlowData flowData;
    flowData.readFlowData();
    // Checked before any result file is created, so that a rejected run leaves the results of
    // an earlier run untouched.
    if (const std::string problem = checkFlowData(flowData); !problem.empty()) {
        endRun(problem);
    }

    ResultFiles resultFiles;
    CrossSection section;

    // Ownership stays with the static pointer, since the section is handed only the raw address.
    formula = createFormula(flowData.formulaKey);
    attachAndReadSection(flowData, section, formula.get());
    section.prepareSection(flowData.d90, flowData.designQ);
    section.buildRatingCurve(flowData.slope);
    resultFiles.writeRatingCurve(section);

    for (const double& Q : section.discharges) {
        // The order matters: the row is written from the section as these two calls leave it for
        // the same Q.
        section.locateDischarge(Q);
        section.integrateTransport(flowData, Q);
        resultFiles.writeResultRow(Q, section, flowData.designQ);
    }
    return 0;
}

} // namespace tallorn
