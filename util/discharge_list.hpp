#pragma once

#include <istream>
#include <string>
#include <vector>

namespace tallorn {

// Discharges a user names for a run, m3/s: every one a finite number greater than 0, at least
// one. Throws Failure (rejectedInput) naming the entry or the line and the text found.

// "2.5,10,40": entries separated by commas, numbered from 1 in messages.
std::vector<double> parseDischargeList(const std::string& list);
// The lines of a file, one discharge a line, read by the rules of LineReader (comments, blank
// lines, CR LF, a byte-order mark); a decimal comma is refused with a hint. A first line that
// does not start like a number is a header that may state the unit: "Q (cfs)", "Q_l/s",
// "discharge_cumecs" (m3/s, m^3/s, cms, cumecs, m3s, l/s, cfs, ft3/s, ft^3/s); the discharges
// are converted to m3/s, and another unit is refused. Messages start with "FILE, line N".
std::vector<double> readDischargeLines(std::istream& in, const std::string& fileName);

} // namespace tallorn
