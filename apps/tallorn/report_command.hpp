#pragma once

#include "apps/tallorn/common_options.hpp"
#include "apps/tallorn/regional_options.hpp"
#include "report/record.hpp"

#include <string>
#include <vector>

namespace tallorn::cli {

// tallorn report [DIR] [--out FILE] [--lookup solved|release]: one self-contained XHTML page of
// a run.
//   [--flows FILE [--units U] [--column NAME] [--max-step TIME] [--year-start MONTH]
//   [--classes N] [--porosity P] [--beyond-survey warn|refuse]]
//   adds the loads over a gauge's flow record.
// With --gaugings FILE [--samples FILE] [--stage-datum Z], a section of the field data.
// With --calibration FILE [--use ROW] the run of the row's calibrated formula and the loads of
// the row; with --flows and --samples FILE the loads of the best calibration to the samples.
struct ReportCommand {
    std::string directory = ".";
    std::string out;
    std::string lookup = "solved";
    std::string beyondSurvey = "warn";
    SectionOptions section;

    // The loads over a gauge's flow record, shown when --flows is given.
    FlowRecordArguments record;
    // Field data: gaugings and bedload samples, shown against the fitted laws.
    FieldDataArguments field;
    CalibrationArguments calibration;
    BootstrapArguments bootstrap;
    RegionalArguments regional;
    // The page sections of the field data and, with samples of a positive load, of the
    // calibration of the formulas to them; none without gaugings. Throws Failure.
    std::vector<report::PageSection> fieldData(const std::string& in,
                                               const StudyOptions& options) const;

    void addTo(CLI::App& app, int& status);
    int execute() const;
};

} // namespace tallorn::cli
