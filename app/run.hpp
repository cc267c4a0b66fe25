#pragma once

#include "transport/bedload.hpp"

#include <memory>
#include <string>

namespace tallorn {

// Creates the formula that the keyword names, with its critical Shields parameter; an empty
// pointer when the keyword names none. The keyword is compared whole, case-sensitive, quote
// characters included.
std::unique_ptr<Bedload> createFormula(const std::string& formulaKey);

// The whole run in the working directory: reads the three input files, writes the three result
// files. Returns the exit status of a normal run; a fatal condition ends the process.
int runTallorn();

} // namespace tallorn
