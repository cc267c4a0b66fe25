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

} // namespace tallorn::report
