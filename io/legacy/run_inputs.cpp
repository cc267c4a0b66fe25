/*
 * Builds the checked inputs of a run from files, from values or from texts. Each way deals with
 * the flow data before the geometry, so when both are faulty only the flow data's fault is
 * reported. Warnings are gathered last, on inputs that have passed their checks.
 */
#include "io/legacy/run_inputs.hpp"

#include "io/legacy/flow_data_file.hpp"
#include "io/legacy/geometry_file.hpp"
#include "io/legacy/geometry_warnings.hpp"
#include "util/error.hpp"

#include <sstream>
#include <utility>

namespace tallorn {

namespace {

// Needs flowData and survey in place already. The assignment replaces earlier warnings, and the
// geometry's are then appended after the flow data's.
void gatherWarnings(RunInputs& inputs) {
    inputs.warnings = flowDataWarnings(inputs.flowData);
    for (std::string& text : geometryWarnings(inputs.survey)) {
        inputs.warnings.push_back(std::move(text));
    }
}

} // namespace

RunInputs readRunInputs(const std::string& directory) {
    RunInputs inputs;
    inputs.flowData = readCheckedFlowData(directory);
    inputs.survey = readCheckedGeometry(directory);
    gatherWarnings(inputs);
    return inputs;
}

RunInputs inputsFromValues(FlowData flowData, Survey survey) {
    if (const std::string problem = checkFlowData(flowData); !problem.empty()) {
        throw Failure(FailureKind::rejectedInput, problem);
    }
    // The survey is moved into the reading for the check and moved out again below, so the
    // parameter must not be used after this line.
    GeometryReading reading{std::move(survey), {}};
    if (const std::string problem = checkGeometry(reading); !problem.empty()) {
        throw Failure(FailureKind::rejectedInput, problem);
    }
    RunInputs inputs;
    inputs.flowData = std::move(flowData);
    inputs.survey = std::move(reading.survey);
    gatherWarnings(inputs);
    return inputs;
}

RunInputs inputsFromTexts(const std::string& flowDataText, const std::string& surveyText,
                          const std::string& zonesText) {
    RunInputs inputs;
    std::istringstream flowIn(flowDataText);
    inputs.flowData = readFlowDataFrom(flowIn);
    // The flow data is checked here by a separate call, before the other two texts are read;
    // readCheckedGeometry below does both steps for the geometry.
    if (const std::string problem = checkFlowData(inputs.flowData); !problem.empty()) {
        throw Failure(FailureKind::rejectedInput, problem);
    }
    std::istringstream surveyIn(surveyText);
    std::istringstream zonesIn(zonesText);
    inputs.survey = readCheckedGeometry(surveyIn, zonesIn);
    gatherWarnings(inputs);
    return inputs;
}

} // namespace tallorn
