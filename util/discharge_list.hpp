#pragma once

#include <istream>
#include <string>
#include <vector>

namespace tallorn {

// Discharges a user names for a run, m3/s: every one a finite number greater than 0, at least
// one. Throws Failure (rejectedInput) naming the entry or the line and the text found.

// "2.5,10,40": entries separated by commas, numbered from 1 in messages.
std::vector<double> parseDischargeList(const std::string& list);
// One discharge a line; blank lines and lines starting with # are skipped; a line end of CRLF
// is taken. Messages start with the line.
std::vector<double> readDischargeLines(std::istream& in);

} // namespace tallorn
