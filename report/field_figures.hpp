#pragma once

// The field data of a section on the run report: the gaugings against the rating curves of the
// fitted constant coefficient, of the variable-power equation and of the coefficient from d90;
// the bedload samples against the bare-bed capacity of every formula under both laws, on a
// logarithmic axis; and the scores of the fit.

#include "analysis/calibration/fit.hpp"
#include "report/record.hpp"

#include <string>

namespace tallorn::report {

// The page section "Field data", id "field-data".
PageSection fieldDataSection(const calibration::FitResult& fit,
                             const calibration::FieldData& field);

std::string fieldRatingFigure(const calibration::FitResult& fit,
                              const calibration::FieldData& field);
// `note` receives the sentences of the caption that depend on the predictions.
std::string fieldTransportFigure(const calibration::FitResult& fit,
                                 const calibration::FieldData& field, std::string& note);
// The table of the scores, one row per law and formula, id "field-scores".
std::string fieldScoresTable(const calibration::FitResult& fit,
                             const calibration::FieldData& field);

} // namespace tallorn::report
