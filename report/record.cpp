#include "report/record.hpp"

#include "flowdata/flow_data.hpp"
#include "run/run.hpp"
#include "section/cross_section.hpp"
#include "transport/bedload.hpp"
#include "util/files.hpp"

#include <algorithm>
#include <fstream>
#include <memory>

namespace tallorn::report {

namespace {

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Why the input of this run does not allow `formula`, or an empty text when it does. MPM and
// VAW read only dm, d90 and the slope, which every accepted flow-data file holds; the angle of
// repose comes only with an "S&J" file, the grain size for D* only with a "Rickenmann" file.
std::string missingInput(const FormulaInfo& formula, const FlowData& run) {
    const FormulaInfo* runFormula = findFormula(run.formulaKey);
    if (formula.extras == ExtraValues::none || runFormula->extras == formula.extras) {
        return {};
    }
    const std::string what = formula.extras == ExtraValues::d30AndReposeAngle
                                 ? "an angle of repose"
                                 : "the grain size of its dimensionless grain diameter";
    return std::string("needs ") + (run.d30 > 0.0 ? "" : "d30 and ") + what + ", which only a " +
           formula.key + " flow-data file carries";
}

void copyNumbers(const FlowData& from, FlowData& to) {
    to.designQ = from.designQ;
    to.slope = from.slope;
    to.dm = from.dm;
    to.dStarGrain = from.dStarGrain;
    to.d90 = from.d90;
    to.d30 = from.d30;
    to.reposeAngle = from.reposeAngle;
    to.minDepth = from.minDepth;
    to.kLeft = from.kLeft;
    to.kRight = from.kRight;
}

} // namespace

RunRecord computeRun(const std::string& directory) {
    RunInputs inputs;
    inputs.flowData = readCheckedFlowData(directory);
    readCheckedSection(directory, inputs);
    prepareAndRate(inputs);
    const FlowData& flowData = *inputs.flowData;
    CrossSection& section = *inputs.section;
    Bedload* runFormula = inputs.formula.get();
    const FormulaInfo& runInfo = *findFormula(flowData.formulaKey);
    std::vector<std::unique_ptr<Bedload>> formulas;

    RunRecord run;
    run.flowDataHeader = firstLine(pathIn(directory, "flowData.dat"));
    run.sectionHeader = firstLine(pathIn(directory, "crosssection1.dat"));
    run.designQ = flowData.designQ;
    run.slope = flowData.slope;
    run.dm = flowData.dm;
    run.dStarGrain = flowData.dStarGrain;
    run.d90 = flowData.d90;
    run.d30 = flowData.d30;
    run.reposeAngle = flowData.reposeAngle;
    run.minDepth = flowData.minDepth;
    run.kLeft = section.kLeft;
    run.kRight = section.kRight;
    run.kMain = section.kMain;
    run.formulaKey = flowData.formulaKey;
    run.points = section.points;
    run.segmentK = section.segmentK;
    run.leftLimitStation = section.leftLimitStation;
    run.rightLimitStation = section.rightLimitStation;
    run.mainLeftStation = section.mainLeftStation;
    run.mainRightStation = section.mainRightStation;
    run.lowestElevation = section.lowestElevation;
    run.topLevel = section.topLevel;
    for (const auto& [discharge, elevation] : section.wseByQ) {
        run.stages.push_back({elevation, discharge});
    }
    std::stable_sort(run.stages.begin(), run.stages.end(),
                     [](const Stage& a, const Stage& b) { return a.elevation < b.elevation; });

    // The run's formula reads the run's own flow data; every other formula that the input
    // allows reads a copy of its numbers under its own keyword, so that the integration treats
    // its rates as that formula's (the S&J rates lack the velocity).
    struct Computation {
        Bedload* formula;
        const FlowData* flowData;
    };
    std::vector<Computation> computations;
    std::vector<std::unique_ptr<FlowData>> otherFlowData;
    FormulaSeries runSeries;
    runSeries.id = runInfo.id;
    runSeries.name = runInfo.name;
    runSeries.key = runInfo.key;
    runSeries.computed = true;
    run.formulas.push_back(runSeries);
    computations.push_back({runFormula, &flowData});
    for (const FormulaInfo& f : formulaTable) {
        if (f.id == runInfo.id) {
            continue;
        }
        FormulaSeries series;
        series.id = f.id;
        series.name = f.name;
        series.key = f.key;
        series.reason = missingInput(f, flowData);
        series.computed = series.reason.empty();
        if (series.computed) {
            otherFlowData.push_back(std::make_unique<FlowData>(noFile));
            copyNumbers(flowData, *otherFlowData.back());
            otherFlowData.back()->formulaKey = f.key;
            formulas.push_back(createFormula(f));
            computations.push_back({formulas.back().get(), otherFlowData.back().get()});
        }
        run.formulas.push_back(series);
    }

    for (const double& Q : section.discharges) {
        section.locateDischarge(Q);
        run.surfaces.push_back({Q, section.wse, section.leftEdge, section.rightEdge});
        std::size_t c = 0;
        for (FormulaSeries& series : run.formulas) {
            if (!series.computed) {
                continue;
            }
            section.formula = computations[c].formula;
            section.integrateTransport(*computations[c].flowData, Q);
            series.totalQG0.push_back(section.totalQG0);
            series.totalQGD.push_back(section.totalQGD);
            ++c;
        }
        section.formula = runFormula;
    }
    return run;
}

std::vector<std::pair<std::size_t, std::size_t>>
fallingStretches(const std::vector<Stage>& stages) {
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    for (std::size_t i = 0; i + 1 < stages.size(); ++i) {
        if (stages[i + 1].discharge < stages[i].discharge) {
            if (!stretches.empty() && stretches.back().second == i) {
                stretches.back().second = i + 1;
            } else {
                stretches.emplace_back(i, i + 1);
            }
        }
    }
    return stretches;
}

} // namespace tallorn::report
