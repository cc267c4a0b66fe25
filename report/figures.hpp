#pragma once

// The three figures of the run report, as inline SVG: the cross-section with its zones and
// water surfaces, the rating curve, and the transport of every formula the input allows.

#include "report/record.hpp"

#include <string>

namespace tallorn::report {

// A number as the result files print it, escaped for XML.
std::string numberText(double value);
// ` name="value"` with the value in full precision, for the data attributes that tests and
// scripts read back.
std::string numberAttribute(const char* name, double value);

std::string sectionFigure(const RunRecord& run);
// `note` receives the sentences of the caption that depend on the table.
std::string ratingFigure(const RunRecord& run, std::string& note);
std::string transportFigure(const RunRecord& run, std::string& note);
// The statistics of the run's surface grain-size curve and, at up to three discharges, the curve
// of the surface beside those of the load of each formula of size fractions. The run has a curve.
std::string grainSizeSection(const RunRecord& run);

} // namespace tallorn::report
