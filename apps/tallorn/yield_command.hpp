#pragma once

#include "apps/tallorn/common_options.hpp"
#include "apps/tallorn/regional_options.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tallorn::cli {

// tallorn yield [DIR] --flows FILE [--units U] [--column NAME] [--max-step TIME]
//               [--year-start MONTH] [--classes N] [--porosity P]
//               [--beyond-survey warn|refuse] [--quiet] [--out DIR]
//               [--calibration FILE | --samples FILE [--gaugings FILE]] [--use
//               LAW/FORMULA/CALIBRATION] [--bootstrap N [--seed S] [--threads T]]
// The bedload carried past the section over a gauge's flow record: per day (step), per
// hydrological year, per discharge class, with the mean annual load and the effective discharge.
struct YieldCommand {
    std::string directory = ".";
    FlowRecordArguments record;
    std::string out;
    std::string beyondSurvey = "warn";
    bool quiet = false;
    SectionOptions section;
    CalibrationArguments calibration;
    FieldDataArguments field;
    BootstrapArguments bootstrap;
    RegionalArguments regional;

    void addTo(CLI::App& app, int& status);
    int execute() const;
};

} // namespace tallorn::cli
