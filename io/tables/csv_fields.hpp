#pragma once

#include "util/line_reader.hpp"

#include <string>
#include <vector>

namespace tallorn {

// The fields of the line `lines` stands at, in a CSV table: separated by commas, a field in
// double quotes holding commas and doubled quotes. Refuses a quote that does not close on its
// line, and text after a closing quote.
std::vector<std::string> csvFields(const LineReader& lines);

} // namespace tallorn
