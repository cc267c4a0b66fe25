/*
 * Lays the results of a section study out as CSV tables. The two classes fix their columns when
 * they are made and take one discharge result at a time, while the rating curve and the thresholds
 * are built whole in one call. Cells are written by position, so each row must follow the order
 * and the conditions of its header. Entry i of a result's capacities belongs to formula i of the
 * study, which is why a result must come from the same study.
 */
#include "analysis/study/hydraulics_table.hpp"

#include <optional>

namespace tallorn {

std::vector<std::string> hydraulicsColumns(const SectionStudy& study) {
    std::vector<std::string> columns = {
        "discharge_m3s", "wse_m",        "max_depth_m",     "area_m2", "top_width_m", "left_edge_m",
        "right_edge_m",  "velocity_m_s", "shear_stress_pa", "shields", "froude"};
    for (const StudyFormula& f : study.formulas()) {
        const std::string slug = f.info->slug;
        // Two formulas with two beds and one surface formula with fractions, without a
        // calibration, give 11 + 4 + 2 = 17 columns. addRow repeats these tests, so a change here
        // needs the same change there.
        if (f.info->beds == Beds::surface) {
            columns.push_back(slug + "_surface_kg_s");
        } else {
            columns.push_back(slug + "_bare_kg_s");
            columns.push_back(slug + "_armour_kg_s");
        }
        if (f.fractions) {
            columns.push_back(slug + "_d50_mm");
        }
    }
    // The calibration the first formula runs with, on every row, where it has one.
    if (study.options().calibration) {
        columns.emplace_back("calibration");
    }
    return columns;
}

HydraulicsTable::HydraulicsTable(const SectionStudy& study)
    : study_(study), table_(hydraulicsColumns(study)) {}

void HydraulicsTable::addRow(const DischargeResult& r) {
    table_.row();
    // The order is that of the first eleven column names; swapping two values would put them under
    // the wrong headings without any error.
    for (const double v : {r.discharge, r.wse, r.maxDepth, r.area, r.topWidth, r.leftEdge,
                           r.rightEdge, r.velocity, r.shearStress, r.shields, r.froude}) {
        table_.cell(v);
    }
    for (std::size_t i = 0; i < r.bare.size(); ++i) {
        const StudyFormula& f = study_.formulas()[i];
        table_.cell(r.bare[i]);
        if (f.info->beds != Beds::surface) {
            table_.cell(r.armour[i]);
        }
        if (f.fractions) {
            if (const std::optional<double> d50 = loadMedianSize(f, r.perClass[i])) {
                table_.cell(*d50);
            } else {
                // The empty cell keeps the columns of the following formulas in place.
                table_.emptyCell();
            }
        }
    }
    if (study_.options().calibration) {
        table_.cell(study_.options().calibration->name);
    }
}

FractionsTable::FractionsTable(const SectionStudy& study)
    : study_(study),
      table_({"discharge_m3s", "formula", "class_low_mm", "class_high_mm", "rate_kg_s", "share"}) {}

void FractionsTable::addRows(const DischargeResult& r) {
    for (std::size_t i = 0; i < r.bare.size(); ++i) {
        const StudyFormula& f = study_.formulas()[i];
        if (!f.fractions) {
            continue;
        }
        const std::vector<GrainClass>& classes = f.fractions->classes;
        for (std::size_t c = 0; c < classes.size(); ++c) {
            table_.row();
            table_.cell(r.discharge);
            table_.cell(std::string(f.info->slug));
            table_.cell(classes[c].lowerMm);
            table_.cell(classes[c].upperMm);
            table_.cell(r.perClass[i][c]);
            // A class carrying 0.3 of a total of 1.2 kg/s has a share of 0.25; without a load the
            // division would be 0 by 0.
            if (r.bare[i] > 0.0) {
                table_.cell(r.perClass[i][c] / r.bare[i]);
            } else {
                table_.emptyCell();
            }
        }
    }
}

CsvTable ratingCurveTable(const SectionStudy& study) {
    CsvTable table({"wse_m", "discharge_m3s", "area_m2", "velocity_m_s"});
    for (const Stage& stage : study.rated().table.stages) {
        table.row();
        for (const double v : {stage.wse, stage.discharge, stage.area, stage.velocity}) {
            table.cell(v);
        }
    }
    return table;
}

CsvTable thresholdTable(const SectionStudy& study) {
    CsvTable table({"formula", "threshold_discharge_m3s", "not_computed"});
    // The index picks the same formula in both calls. Each threshold is a search over many
    // discharges, so this table costs far more than the rating curve.
    for (std::size_t i = 0; i < study.formulas().size(); ++i) {
        table.row();
        table.cell(study.formulas()[i].info->slug);
        if (const std::optional<double> threshold = study.thresholdDischarge(i)) {
            table.cell(*threshold);
        } else {
            table.emptyCell();
        }
        table.emptyCell();
    }
    for (const MissingFormula& m : study.missing()) {
        table.row();
        table.cell(m.info->slug);
        table.emptyCell();
        table.cell(m.reason);
    }
    return table;
}

} // namespace tallorn
