#include "analysis/study/hydraulics_table.hpp"

#include <optional>

namespace tallorn {

std::vector<std::string> hydraulicsColumns(const SectionStudy& study) {
    std::vector<std::string> columns = {
        "discharge_m3s", "wse_m",        "max_depth_m",     "area_m2", "top_width_m", "left_edge_m",
        "right_edge_m",  "velocity_m_s", "shear_stress_pa", "shields", "froude"};
    for (const StudyFormula& f : study.formulas()) {
        columns.push_back(std::string(f.info->slug) + "_bare_kg_s");
        columns.push_back(std::string(f.info->slug) + "_armour_kg_s");
    }
    return columns;
}

HydraulicsTable::HydraulicsTable(const SectionStudy& study) : table_(hydraulicsColumns(study)) {}

void HydraulicsTable::addRow(const DischargeResult& r) {
    table_.row();
    for (const double v : {r.discharge, r.wse, r.maxDepth, r.area, r.topWidth, r.leftEdge,
                           r.rightEdge, r.velocity, r.shearStress, r.shields, r.froude}) {
        table_.cell(v);
    }
    for (std::size_t i = 0; i < r.bare.size(); ++i) {
        table_.cell(r.bare[i]);
        table_.cell(r.armour[i]);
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
        table.cell("it " + m.reason);
    }
    return table;
}

} // namespace tallorn
