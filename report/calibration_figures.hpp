#pragma once

// The calibration of the formulas to the bedload samples on the run report: for each formula,
// its predictions at the samples against the measured loads on logarithmic axes, as published and
// calibrated by a factor on its critical value and a scale on its rate, beside the samples' own
// power law; and the scores in and out of sample of every calibration of the fit.

#include "analysis/calibration/fit.hpp"
#include "analysis/study/section_study.hpp"
#include "report/record.hpp"

#include <string>
#include <vector>

namespace tallorn::report {

// The predictions at the samples that one law of a fit gives, as published and calibrated.
struct CalibrationView {
    const calibration::LawFit* law = nullptr; // the law drawn, one of the fit's computed laws
    // Why this law and not the other, for the caption; empty when it is the run's own law.
    std::string lawNote;
    // Per formula of the fit, the predictions of its factor+scale calibration at each sample
    // (kg/s, before the floor), or empty when that calibration could not be fitted.
    std::vector<std::vector<double>> calibrated;
};

// The options of the study on which the fit evaluated `law`: the constant law with its fitted
// coefficient, or the variable-power equation; the rest as `options`.
StudyOptions lawOptions(StudyOptions options, const calibration::LawFit& law);

// The view of `law` of `fit`, its calibrated predictions computed on `study`, a study built with
// lawOptions(options of the fit, law): each sample's state solved once, each formula's strips
// integrated with its calibrated factor, and the rate times the calibrated scale, as the fit
// predicts them.
CalibrationView calibrationView(const calibration::FitResult& fit, const calibration::LawFit& law,
                                const SectionStudy& study);

// The law of `fit` that the page draws: `preferred` ("constant" or "vpe") when it was computed,
// otherwise the other one; nullptr when the fit has no calibration.
const calibration::LawFit* drawnLaw(const calibration::FitResult& fit,
                                    const std::string& preferred);

// The predicted against measured figure of one formula (id "calibration-<slug>") or, for
// `formula` < 0, of the power law (id "calibration-power"). Both axes span [lo, hi].
std::string calibrationPanel(const calibration::FitResult& fit, const CalibrationView& view,
                             int formula, double lo, double hi);

// The table of the scores of every calibration of the fit, id "calibration-scores", with the
// best row out of sample marked.
std::string calibrationScoresTable(const calibration::FitResult& fit);

// The page section "Calibration to the samples", id "calibration".
PageSection calibrationSection(const calibration::FitResult& fit, const CalibrationView& view);

} // namespace tallorn::report
