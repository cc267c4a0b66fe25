#pragma once

#include "core/geometry/section_point.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tallorn {

// The four stations that divide a section into its zones, m. The channel zone flows as one
// zone; the main channel inside it carries the bed roughness and the transport.
struct ZoneStations {
    double leftLimit = 0.0;  // left limit of the channel zone
    double rightLimit = 0.0; // right limit of the channel zone
    double mainLeft = 0.0;   // left bank of the main channel
    double mainRight = 0.0;  // right bank of the main channel
};

// A surveyed cross-section as read: its points in survey order, its zone stations, and where
// each came from, for the messages that name a file and a line.
struct Survey {
    std::vector<SectionPoint> points; // in survey order
    ZoneStations zones;
    std::string surveyFile = "crosssection1.dat";
    std::string zonesFile = "crosssection2.dat";
    std::vector<std::uint64_t> lines; // line of each point in the survey file
    std::vector<std::string> labels;  // label of each point, as written
    // The remark after each point (its first 256 characters), as written: "terrain" marks ground
    // taken from a terrain model beyond the surveyed points. The release programs ignore it.
    std::vector<std::string> remarks;
    // Given as a table rather than read from the two files: the messages then name the row of a
    // point (`lines` holds the rows, counted from 0) and the zone station by its index in the
    // list of four.
    bool table = false;
};

// The word for the place of a point in its survey: "line" of a file, "row" of a table.
inline const char* lineWord(const Survey& survey) {
    return survey.table ? "row" : "line";
}

} // namespace tallorn
