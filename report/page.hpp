#pragma once

// The run report as one self-contained XHTML page: the figures, the parameters as the program
// holds them, the result rows and the water surfaces.

#include "report/record.hpp"

#include <string>

namespace tallorn::report {

// The whole page.
std::string renderReport(const RunRecord& run);

// Writes "report.html" into `directory` and returns its path. Throws Failure (cannotCreate or
// cannotWrite) with "Unable to create report.html" or "Unable to write report.html".
std::string writeReport(const std::string& directory, const RunRecord& run);

} // namespace tallorn::report
