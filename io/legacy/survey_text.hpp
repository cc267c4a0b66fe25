#pragma once

// The texts of the two geometry files and of flowData.dat as a program writes them for a section
// it made: every station and elevation in the shortest form that reads back as the same double.

#include "core/geometry/survey.hpp"

#include <string>

namespace tallorn {

// "crosssection1.dat": `header`, then one line a point, "LABEL STATION ELEVATION REMARK" (the
// remark left out where empty).
std::string surveyFileText(const std::string& header, const Survey& survey);

// One point line of "crosssection1.dat", with its line end.
std::string surveyLineText(const std::string& label, double station, double elevation,
                           const std::string& remark, const std::string& lineEnd = "\n");

// "crosssection2.dat": `header`, then "zones" and the four stations.
std::string zonesFileText(const std::string& header, const ZoneStations& zones);

// The text of flowData.dat `text` (read from `fileName`) with its floodplain coefficients kLeft
// and kRight replaced, the rest as written. Throws Failure (rejectedInput) where the file is not
// accepted as flow data.
std::string flowDataWithFloodplains(const std::string& text, const std::string& fileName,
                                    double kLeft, double kRight);

} // namespace tallorn
