/*
 * Gathers what the page shows of a run into a RunRecord. computeRun copies the parameters and the
 * prepared section from the study, lists the formulas, steps through the discharges of the run and
 * finally adds the warnings and thresholds that need the whole run. The steps are tied by
 * position: the formulas are listed in the order of the study before any result is stored, and
 * each result is then filed by its index. fallingStretches works on the finished stage table
 * alone.
 */
#include "report/record.hpp"

#include "analysis/study/section_study.hpp"
#include "core/geometry/terrain.hpp"
#include "io/legacy/geometry_warnings.hpp"
#include "util/error.hpp"
#include "util/files.hpp"

#include <algorithm>
#include <fstream>
#include <memory>

namespace tallorn::report {

namespace {

// A file that cannot be opened gives an empty string, not an error, so a missing header leaves a
// blank on the page. The trailing carriage return of a file with Windows line ends is removed.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// The release keyword of a formula, quote characters included; empty for one that no flow-data
// file names.
std::string keywordText(const FormulaInfo& formula) {
    // The lookup gives a null pointer for a formula without a keyword, and a std::string must not
    // be built from null.
    const char* keyword = releaseKeywordOf(formula);
    return keyword != nullptr ? keyword : "";
}

} // namespace

RunRecord computeRun(const SectionStudy& study, const std::string& directory) {
    const FlowData& flowData = study.flowData();
    const Profile& section = study.profile();

    RunRecord run;
    run.warnings = study.inputs().warnings;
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
    run.grainSizes = study.options().grainSizes;
    run.points = section.points;
    const Survey& survey = study.inputs().survey;
    // The surveyed ends are set only when some point carries the terrain remark; otherwise both
    // stay NaN, which tells the figures that there is no such ground.
    if (std::find(survey.remarks.begin(), survey.remarks.end(), terrainRemark) !=
        survey.remarks.end()) {
        const SurveyEnds ends = surveyEnds(survey);
        run.surveyedLeft = ends.leftStation;
        run.surveyedRight = ends.rightStation;
    }
    run.segmentK = section.segmentK;
    run.leftLimitStation = section.zones.leftLimit;
    run.rightLimitStation = section.zones.rightLimit;
    run.mainLeftStation = section.zones.mainLeft;
    run.mainRightStation = section.zones.mainRight;
    run.lowestElevation = section.lowestElevation;
    run.topLevel = section.topLevel;
    for (const tallorn::Stage& stage : study.rated().lookup.byDischarge()) {
        run.stages.push_back({stage.wse, stage.discharge});
    }
    // The table arrives in order of discharge. The stable sort keeps that order among entries of
    // equal elevation, so the result is the same on each run.
    std::stable_sort(run.stages.begin(), run.stages.end(),
                     [](const Stage& a, const Stage& b) { return a.elevation < b.elevation; });

    for (const StudyFormula& f : study.formulas()) {
        FormulaSeries series;
        series.formula = f.info;
        series.name = f.info->name;
        series.key = keywordText(*f.info);
        series.computed = true;
        if (f.fractions) {
            series.classes = f.fractions->classes;
        }
        run.formulas.push_back(series);
    }
    // Appended after the computed formulas on purpose: with three computed and two missing,
    // positions 0 to 2 match the results of the study and 3 to 4 hold only a name and a reason.
    for (const MissingFormula& m : study.missing()) {
        FormulaSeries series;
        series.formula = m.info;
        series.name = m.info->name;
        series.key = keywordText(*m.info);
        series.reason = m.reason;
        run.formulas.push_back(series);
    }
    const std::vector<double> discharges = releaseDischarges(flowData.designQ);
    for (const double Q : discharges) {
        DischargeResult r;
        try {
            r = study.compute(Q);
        } catch (const Failure& failure) {
            // Only leaving the rating curve is an expected end. The discharges before it keep
            // their results, and the surfaces, capacities and hydraulics stay equally long because
            // nothing has been stored for this one.
            if (failure.kind() != FailureKind::outOfRatingCurve) {
                throw;
            }
            // The page still shows the section and the rating curve, and why the run stopped.
            run.stopReason = failure.message();
            break;
        }
        if (std::string warning = waterAboveSurveyWarning(section, Q, r.wse, aboveSurveyTolerance);
            !warning.empty()) {
            run.warnings.push_back(std::move(warning));
        }
        run.surfaces.push_back({Q, r.wse, r.leftEdge, r.rightEdge});
        for (std::size_t i = 0; i < r.bare.size(); ++i) {
            run.formulas[i].bareCapacity.push_back(r.bare[i]);
            run.formulas[i].armourCapacity.push_back(r.armour[i]);
        }
        // Moved last, since the lines above still read from it.
        run.hydraulics.push_back(std::move(r));
    }
    // These checks apply only to a solved lookup, and two of them compare results across
    // discharges, so they wait until the loop is done.
    if (study.options().lookup == Lookup::solved) {
        for (std::string warning : {foldWarning(study.solver()), jumpWarning(run.hydraulics),
                                    twoSurfacesWarning(run.hydraulics)}) {
            if (!warning.empty()) {
                run.warnings.push_back(std::move(warning));
            }
        }
    }
    // Runs over the computed formulas only; the missing ones keep an empty threshold. An early
    // stop of the discharges does not skip this.
    for (std::size_t i = 0; i < study.formulas().size(); ++i) {
        run.formulas[i].threshold = study.thresholdDischarge(i);
    }
    run.largestDischarge = study.largestDischarge();
    return run;
}

std::vector<std::pair<std::size_t, std::size_t>>
fallingStretches(const std::vector<Stage>& stages) {
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    for (std::size_t i = 0; i + 1 < stages.size(); ++i) {
        if (stages[i + 1].discharge < stages[i].discharge) {
            // A fall that begins where the last stretch ended extends it. Discharges 5, 8, 6, 4,
            // 7, 3 give (1, 3) and (4, 5). Equal neighbours are no fall and split a stretch: 8, 6,
            // 6, 5 gives (0, 1) and (2, 3).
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
