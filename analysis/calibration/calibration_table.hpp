#pragma once

// The rows of the calibrations of a fit (every law, formula and calibration, then the power law),
// the best of them out of sample, and the table of fit-calibration.csv that holds them.

#include "analysis/calibration/fit.hpp"
#include "io/tables/calibration_file.hpp"
#include "io/tables/csv_table.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tallorn::calibration {

// One calibration of a fit: a law's formula calibrated by one method, or the power law.
struct CalibrationRow {
    const LawFit* law = nullptr;          // nullptr for the power law
    const FormulaInfo* formula = nullptr; // nullptr for the power law
    const Calibrated* calibrated = nullptr;

    // "constant/sj/factor+scale", or "power": how a message names the row.
    std::string name() const;
};

// Every calibration of `fit` in the order of fit-calibration.csv: each computed law, each formula
// of it, none, factor and factor+scale; then the power law. Empty when `fit` has no calibration.
std::vector<CalibrationRow> calibrationRows(const FitResult& fit);

// The row with the lowest RMS of log10(predicted / measured) out of sample (the first of equals);
// nothing when no row has a score out of sample.
std::optional<CalibrationRow> bestCalibration(const std::vector<CalibrationRow>& rows);

// The row of fit-calibration.csv that `row` of `fit` writes, as its reader gives it back: the
// calibration that `tallorn yield --samples` carries into the loads without a file between.
CalibrationEntry calibrationEntry(const CalibrationRow& row, const FitResult& fit,
                                  const std::string& grainSizesFile = "");

// The rows `stack` and `best` of `fit`, as its reader gives them back: the choices among the
// calibrations, scored by nested leave-one-group-out. Empty when `fit` has no calibration.
std::vector<CalibrationEntry> choiceEntries(const FitResult& fit);

// The table of fit-calibration.csv: a row per calibration of `fit` with its stacking weight,
// then the rows stack and best, and a row for each law that
// could not be computed, with the reason in its `formula` column and every other cell empty. The
// rows of the formulas of the surface name `grainSizesFile`, the curve they were computed over;
// every row records `fingerprint`, that of the section's three input files (empty for a section
// given as data).
CsvTable calibrationTable(const FitResult& fit, const std::string& grainSizesFile = "",
                          const std::string& fingerprint = "");

} // namespace tallorn::calibration
