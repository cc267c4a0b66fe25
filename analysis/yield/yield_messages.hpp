#pragma once

// What the loads over a record tell a user beside their tables: the share of the load that rests
// on the walls above the survey, and the loads that lie mostly beyond the measurements.

#include "analysis/yield/yield.hpp"

#include <string>
#include <vector>

namespace tallorn {

// What rests on the vertical walls that extend the section above its survey: the days of the
// record above the survey's top discharge and each formula's share of its load there, naming the
// record file; empty when no step lies above it.
std::string beyondSurveyText(const YieldResult& result);

// Where more than half of a formula's load (its first bed) lies above the largest sampled or
// gauged discharge: one warning each, naming the share and the discharge. Empty otherwise.
std::vector<std::string> measuredRangeWarnings(const YieldResult& result);

} // namespace tallorn
