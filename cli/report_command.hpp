#pragma once

#include "cli/common_options.hpp"
#include "report/record.hpp"

#include <optional>
#include <string>

namespace tallorn::cli {

// tallorn report [DIR] [--out FILE]: one self-contained XHTML page of a run.
//   [--flows FILE [--units U] [--column NAME] [--year-start MONTH] [--classes N] [--porosity P]]
//   adds the loads over a gauge's flow record.
// With --gaugings FILE [--samples FILE] [--stage-datum Z], a section of the field data.
struct ReportCommand {
    std::string directory = ".";
    std::string out;
    SectionOptions section;

    // The loads over a gauge's flow record, shown when --flows is given.
    std::string flows;
    std::string units;  // "m3/s", "cfs"; empty: from the header name of the discharge column
    std::string column; // header name of the discharge column; empty: the second column
    unsigned yearStart = 10;
    std::size_t classes = 25;
    double porosity = 0.3;
    // Field data: gaugings and bedload samples, shown against the fitted laws.
    std::string gaugings;
    std::string samples;
    double stageDatum = 0.0;
    CLI::Option* stageDatumOption = nullptr; // given when counted
    void addFieldDataOptions(CLI::App& command);
    // The page section of the field data, or nothing without gaugings. Throws Failure.
    std::optional<report::PageSection> fieldData(const std::string& in,
                                                 const StudyOptions& options) const;

    void addTo(CLI::App& app, int& status);
    int execute() const;
};

} // namespace tallorn::cli
