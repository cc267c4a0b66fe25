#include "analysis/release_run/release_run.hpp"

#include "core/flow_data.hpp"
#include "core/geometry/cross_section.hpp"
#include "core/transport/bedload.hpp"
#include "core/transport/formula_table.hpp"
#include "io/legacy/geometry_warnings.hpp"
#include "io/legacy/result_files.hpp"
#include "util/error.hpp"

#include <sstream>
#include <utility>

namespace tallorn {

RunInputs::RunInputs() = default;
RunInputs::RunInputs(RunInputs&&) noexcept = default;
RunInputs& RunInputs::operator=(RunInputs&&) noexcept = default;
RunInputs::~RunInputs() = default;

namespace {

void checked(const FlowData& flowData) {
    if (const std::string problem = checkFlowData(flowData); !problem.empty()) {
        throw Failure(FailureKind::rejectedInput, problem);
    }
}

// Attaches the formula and the zone roughness to a section whose files are open, reads and
// checks its geometry, and gathers the warnings of the flow data and of the geometry.
void attachAndRead(RunInputs& inputs, std::istream& survey, std::istream& zones) {
    const FlowData& flowData = *inputs.flowData;
    const FormulaInfo* info = findFormula(flowData.formulaKey);
    if (info == nullptr) {
        throw Failure(FailureKind::rejectedInput, flowData.fileName + ": the formula keyword " +
                                                      flowData.formulaKey + " names no formula");
    }
    inputs.formula = createFormula(*info);
    CrossSection& section = *inputs.section;
    section.formula = inputs.formula.get();
    section.kLeft = flowData.kLeft;
    section.kRight = flowData.kRight;
    readGeometryFrom(survey, zones, section);
    if (const std::string problem = checkGeometry(section); !problem.empty()) {
        throw Failure(FailureKind::rejectedInput, problem);
    }
    inputs.warnings = flowDataWarnings(flowData);
    for (std::string& text : geometryWarnings(section)) {
        inputs.warnings.push_back(std::move(text));
    }
}

} // namespace

std::unique_ptr<FlowData> readCheckedFlowData(const std::string& directory) {
    auto flowData = std::make_unique<FlowData>(directory);
    flowData->readFlowData();
    checked(*flowData);
    return flowData;
}

void readCheckedSection(const std::string& directory, RunInputs& inputs) {
    inputs.section = std::make_unique<CrossSection>(directory);
    attachAndRead(inputs, inputs.section->input1, inputs.section->input2);
}

RunInputs inputsFromTexts(const std::string& flowDataText, const std::string& surveyText,
                          const std::string& zonesText) {
    RunInputs inputs;
    inputs.flowData = std::make_unique<FlowData>(noFile);
    std::istringstream flowIn(flowDataText);
    readFlowDataFrom(flowIn, *inputs.flowData);
    checked(*inputs.flowData);
    inputs.section = std::make_unique<CrossSection>(noFile);
    std::istringstream surveyIn(surveyText);
    std::istringstream zonesIn(zonesText);
    attachAndRead(inputs, surveyIn, zonesIn);
    return inputs;
}

void prepareAndRate(RunInputs& inputs) {
    inputs.section->prepareSection(inputs.flowData->d90, inputs.flowData->designQ);
    inputs.section->buildRatingCurve(inputs.flowData->slope);
}

void computeDischarge(RunInputs& inputs, double Q) {
    inputs.section->locateDischarge(Q);
    inputs.section->integrateTransport(*inputs.flowData, Q);
}

void runRelease(const std::string& directory, const WarningSink& warn) {
    // The whole input is read and checked before any result file is created, so that refused
    // input leaves the results of an earlier run as they were.
    RunInputs inputs;
    inputs.flowData = readCheckedFlowData(directory);
    readCheckedSection(directory, inputs);
    const auto pass = [&warn](const std::string& text) {
        if (warn && !text.empty()) {
            warn(text);
        }
    };
    for (const std::string& text : inputs.warnings) {
        pass(text);
    }
    ResultFiles resultFiles(directory);
    prepareAndRate(inputs);
    resultFiles.writeRatingCurve(*inputs.section);
    for (const double& Q : inputs.section->discharges) {
        computeDischarge(inputs, Q);
        pass(waterAboveSurveyWarning(*inputs.section, Q));
        resultFiles.writeResultRow(Q, *inputs.section, inputs.flowData->designQ);
    }
}

} // namespace tallorn
