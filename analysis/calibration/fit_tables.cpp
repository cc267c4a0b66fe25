/*
 * Lays out a finished fit and its measurements as three CSV tables: one row per gauging, one per
 * bedload sample, and a summary by law and formula. Cells are written left to right in step with
 * headers built beforehand, so the loops that fill a row must visit laws and formulas in the same
 * order as the loops that name the columns. A law without results keeps its columns in the first
 * two tables and shrinks to a single row in the summary.
 */
#include "analysis/calibration/fit_tables.hpp"

#include <cmath>
#include <utility>
#include <vector>

namespace tallorn::calibration {

std::string notComputed(const LawFit& law) {
    return "not computed: " + law.failure;
}

FitTables fitTables(const FitResult& fit, const FieldData& field) {
    const std::vector<Gauging>& gauged = field.gaugings;
    const std::vector<BedloadSample>& sampled = field.samples;
    // Pointers into `fit`, so it must outlive this call's loops. The order here fixes the order of
    // the columns in the first two tables and of the rows in the summary.
    const std::vector<const LawFit*> laws = {&fit.laws[0], &fit.laws[1]};
    const std::vector<const FormulaInfo*>& formulas = fit.formulas;

    std::vector<std::string> gaugingColumns = {"discharge_m3s", "measured_wse_m"};
    for (const LawFit* law : laws) {
        gaugingColumns.push_back(law->name + "_wse_m");
        gaugingColumns.push_back(law->name + "_residual_m");
    }
    CsvTable gaugingTable(gaugingColumns);
    for (std::size_t i = 0; i < gauged.size(); ++i) {
        gaugingTable.row();
        gaugingTable.cell(gauged[i].discharge);
        gaugingTable.cell(gauged[i].wse);
        for (const LawFit* law : laws) {
            // `wse` is read only for a computed law and by the gauging's index, so it must hold
            // one surface per gauging in the same order. A computed 12.30 against a gauged 12.25
            // gives a residual of 0.05.
            if (law->computed()) {
                gaugingTable.cell(law->wse[i]);
                gaugingTable.cell(law->wse[i] - gauged[i].wse);
            } else {
                // Two empty cells stand in for the surface and its residual; with fewer, the next
                // law's numbers would slide under this law's headings.
                gaugingTable.emptyCell();
                gaugingTable.emptyCell();
            }
        }
    }

    std::vector<std::string> sampleColumns = {"discharge_m3s", "measured_kg_s"};
    for (const LawFit* law : laws) {
        for (const FormulaInfo* f : formulas) {
            sampleColumns.push_back(law->name + "_" + f->slug + "_kg_s");
        }
    }
    CsvTable sampleTable(sampleColumns);
    for (std::size_t j = 0; j < sampled.size(); ++j) {
        sampleTable.row();
        sampleTable.cell(sampled[j].discharge);
        sampleTable.cell(sampled[j].load);
        // `loads` is indexed by formula first, then by sample. With three formulas a row has 2 + 2
        // * 3 = 8 cells, and the second law starts at the sixth.
        for (const LawFit* law : laws) {
            for (std::size_t i = 0; i < formulas.size(); ++i) {
                if (law->computed()) {
                    sampleTable.cell(law->loads[i][j]);
                } else {
                    sampleTable.emptyCell();
                }
            }
        }
    }

    CsvTable summary({"law", "formula", "k_main", "bias_m", "rms_m", "largest_residual_m",
                      "samples", "within_factor_2", "within_factor_10", "geometric_mean_ratio",
                      "zero_predictions", "measured_zeros"});
    for (const LawFit* law : laws) {
        if (!law->computed()) {
            // One row that says why, its numbers empty.
            summary.row();
            summary.cell(law->name);
            summary.cell(notComputed(*law));
            // Counting starts at 2 because the law and the reason already fill the first two
            // cells; the other ten columns stay empty.
            for (std::size_t c = 2; c < summary.columns().size(); ++c) {
                summary.emptyCell();
            }
            continue;
        }
        for (std::size_t i = 0; i < formulas.size(); ++i) {
            summary.row();
            summary.cell(law->name);
            summary.cell(formulas[i]->slug);
            summary.cell(law->kMain);
            summary.cell(law->residuals.bias);
            summary.cell(law->residuals.rms);
            summary.cell(law->residuals.largest);
            summary.cell(static_cast<double>(sampled.size()));
            // Without scores the five columns from within_factor_2 to measured_zeros stay empty,
            // while the residuals and the sample count are still given.
            if (law->scores.empty()) {
                for (int c = 0; c < 5; ++c) {
                    summary.emptyCell();
                }
            } else {
                const FormulaScores& s = law->scores[i];
                summary.cell(s.withinFactor2);
                summary.cell(s.withinFactor10);
                // scoreFormula leaves this mean NaN when no sample has both loads positive, and
                // that becomes an empty cell rather than a printed NaN.
                if (std::isfinite(s.geometricMeanRatio)) {
                    summary.cell(s.geometricMeanRatio);
                } else {
                    summary.emptyCell();
                }
                summary.cell(static_cast<double>(s.zeroPredictions));
                summary.cell(static_cast<double>(s.measuredZeros));
            }
        }
    }
    return {std::move(gaugingTable), std::move(sampleTable), std::move(summary)};
}

} // namespace tallorn::calibration
