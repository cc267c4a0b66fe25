#pragma once

// The tables of the fit files: the computed water surfaces at the gaugings, the capacities at
// the samples and the summary of each law and formula, every column with its unit. The command
// writes them; other front ends read the same tables.

#include "analysis/calibration/fit.hpp"
#include "io/tables/csv_table.hpp"

#include <string>

namespace tallorn::calibration {

struct FitTables {
    // fit-gaugings.csv: discharge_m3s, measured_wse_m, and per law <law>_wse_m, <law>_residual_m.
    CsvTable gaugings;
    // fit-samples.csv: discharge_m3s, measured_kg_s, and per law and formula <law>_<f>_kg_s; no
    // rows without samples.
    CsvTable samples;
    // fit-summary.csv: one row per law and formula, or one row that says why a law is not
    // computed, its numbers empty.
    CsvTable summary;
};

// The tables of `fit` over the measurements `field` it was fitted to. A law that is not computed
// leaves its cells empty.
FitTables fitTables(const FitResult& fit, const FieldData& field);

// "not computed: " and why, for a law that could not be evaluated.
std::string notComputed(const LawFit& law);

} // namespace tallorn::calibration
