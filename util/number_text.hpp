#pragma once

#include <string>

namespace tallorn {

// A number for a message, as the result files print it: six significant digits, general
// notation, a decimal point whatever the locale.
std::string printedNumber(double value);

// A number for a table meant to be read back by a program: the shortest text that reads back
// as the same double, a decimal point whatever the locale; "nan", "inf" or "-inf" otherwise.
std::string roundTripNumber(double value);
// The same text added to the end of `text`, without a string of its own: for tables of many
// numbers.
void appendRoundTripNumber(std::string& text, double value);

} // namespace tallorn
