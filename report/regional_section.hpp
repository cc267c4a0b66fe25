#pragma once

// The section of the page on the regional model of many rivers at the section: its capacities
// and band at the run's discharges, the site's samples and their weight, and the discharges that
// rest on extrapolation beyond the model's ranges.

#include "analysis/regional/section_regional.hpp"
#include "report/record.hpp"

#include <string>
#include <vector>

namespace tallorn::report {

// `said`: the summary line of the model at the section, as the command prints it.
PageSection regionalSection(const std::vector<RegionalCapacity>& capacities, const SiteEffect& site,
                            const std::string& said);

} // namespace tallorn::report
