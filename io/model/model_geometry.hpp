#pragma once

// The plain-text geometry of a one-dimensional steady-flow model as the common US river
// model writes it: reaches, their nodes, and for each cross-section node its station-elevation
// points, its Manning's n and its bank stations.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace tallorn {

// A change of Manning's n across a section: n from `station` on.
struct ManningBreak {
    double station = 0.0;
    double n = 0.0;
};

// One cross-section node, in the file's units.
struct ModelSection {
    std::string river;
    std::string reach;
    std::string station;    // the river station as written, trimmed
    std::uint64_t line = 0; // of its "Type RM" line
    std::vector<double> stations;
    std::vector<double> elevations;
    std::vector<ManningBreak> manning;
    std::optional<double> bankLeft;
    std::optional<double> bankRight;
};

struct ModelGeometry {
    std::string fileName;
    std::vector<ModelSection> sections; // in file order
    // "ft" or "m" where the file has a unit line ("English Units", "SI Units").
    std::string units;
};

// Reads the geometry text. The lines "#Sta/Elev= N" and "#Mann= N , ..." start data (they are
// no comments): N station-elevation pairs, N (station, n, 0) triplets, in fields of 8
// characters read by position. Nodes other than cross-sections (type 1) are skipped. Throws
// Failure (rejectedInput) with "FILE, line N: ..." and the field at fault.
ModelGeometry readModelGeometry(std::istream& in, const std::string& fileName);

// The section taken for a run, in metres.
struct ImportedSection {
    const ModelSection* node = nullptr;
    std::vector<double> stations;   // m
    std::vector<double> elevations; // m
    double bankLeft = 0.0;          // m
    double bankRight = 0.0;         // m
    double nLeft = 0.0;             // Manning's n of the left overbank
    double nChannel = 0.0;          // of the main channel, between the banks
    double nRight = 0.0;            // of the right overbank
    std::string units;              // "ft" or "m", as taken
    std::vector<std::string> warnings;
};

// The section at river station `station` (compared as trimmed text), in the units of the file's
// unit line, else `unitsOption` ("ft" or "m"), else metres (warned). Throws Failure
// (rejectedInput): a station the file does not hold (with the list of those it holds), more
// than one n in a zone (with their stations), fewer than three points, banks missing or outside
// the section.
ImportedSection importModelSection(const ModelGeometry& geometry, const std::string& station,
                                   const std::string& unitsOption);

} // namespace tallorn
