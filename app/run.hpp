#pragma once

#include "flowdata/flow_data.hpp"
#include "section/cross_section.hpp"
#include "transport/bedload.hpp"

#include <memory>
#include <string>

namespace tallorn {

// Creates the formula that the keyword names, with its critical Shields parameter; an empty
// pointer when the keyword names none. The keyword is compared whole, case-sensitive, quote
// characters included.
std::unique_ptr<Bedload> createFormula(const std::string& formulaKey);

// The steps of a run from the opened geometry files up to the prepared section: attaches the
// formula (ending the run when the keyword named none) and the roughness of the two zones,
// reads the geometry and checks it; a rejected geometry ends the run with its message.
void attachAndReadSection(const FlowData& flowData, CrossSection& section, Bedload* formula);

// The whole run in the working directory: reads the three input files, writes the three result
// files. Returns the exit status of a normal run; a fatal condition ends the process.
int runTallorn();

} // namespace tallorn
