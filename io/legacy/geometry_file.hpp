#pragma once

#include "core/geometry/survey.hpp"

#include <istream>
#include <string>

namespace tallorn {

// What the reading of the two geometry texts gives: the survey, and what the reading could not
// read (empty when it read everything).
struct GeometryReading {
    Survey survey;
    std::string problem;
};

// Reads the surveyed points of "crosssection1.dat" from `survey` and the four zone stations of
// "crosssection2.dat" from `zones`.
GeometryReading readGeometryFrom(std::istream& survey, std::istream& zones);

// Checks the geometry once it is read. Returns an empty text when the section can be prepared,
// otherwise the one message that names what is wrong (the reading's problem first).
std::string checkGeometry(const GeometryReading& reading);

// How a message names zone station `position` (1 to 4: the channel-zone limits, then the banks):
// "value 3 after the label" of the zones file ("value 3" without `afterLabel`), or "zones[2]" of
// a survey given as a table.
std::string zoneValue(const Survey& survey, int position, bool afterLabel = true);

// Reads and checks the geometry; throws Failure (rejectedInput) with the message of
// checkGeometry.
Survey readCheckedGeometry(std::istream& survey, std::istream& zones);

// Opens "crosssection1.dat", then "crosssection2.dat", in `directory` (the working directory when
// empty), reads and checks them. Throws Failure: cannotOpen ("Unable to open <name>") or
// rejectedInput.
Survey readCheckedGeometry(const std::string& directory);

} // namespace tallorn
