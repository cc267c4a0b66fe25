#pragma once

#include <string>
#include <vector>

namespace tallorn {

struct Profile;
struct Survey;

// What looks wrong in a geometry that checkGeometry accepted: in "crosssection1.dat" each line
// whose label starts with '#' (a remark line read as a point) and each place where the station
// goes backwards; in "crosssection2.dat" a bank of the main channel outside the channel-zone
// limits or outside the survey. One text a finding, in file order.
std::vector<std::string> geometryWarnings(const Survey& section);

// Surveyed points that stand far above or below both neighbours, mostly a mistyped elevation
// (-23.4 among -2.x): more than 3 m from each and more than five times as far from each as the
// neighbours lie from one another. One text a point, naming the line, the label, the station and
// the elevation.
std::vector<std::string> surveySpikeWarnings(const Survey& section);

// The water surface `wse` (m) of discharge Q above the lower of the two end points of the
// prepared profile: the section is extended upwards by vertical walls at its ends, so the result
// rests on walls that were never surveyed. Empty when the water stays within the survey, or
// within `tolerance` (m) above its end: the release programs warn of any height above it, the
// solved surface of more than aboveSurveyTolerance, so that a surface that lands on the end
// (a table stage at the end's elevation, rounded) is not taken for water on the walls.
std::string waterAboveSurveyWarning(const Profile& section, double Q, double wse,
                                    double tolerance = 0.0);

// The height above the lower end of the survey that the solved surface's warnings and counts
// take for the end itself, m.
inline constexpr double aboveSurveyTolerance = 1e-9;

} // namespace tallorn
