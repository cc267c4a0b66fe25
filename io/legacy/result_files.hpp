#pragma once

#include "core/geometry/release_lookup.hpp"
#include "core/geometry/section_state.hpp"
#include "core/transport/integrate.hpp"

#include <fstream>
#include <string>

namespace tallorn {

// Sediment density, kg per litre: the transport columns in litres per second are the ones in
// kilograms per second divided by it.
inline constexpr double sedimentDensityKgPerLitre = 2.65;

// The three result files of a run, created in the working directory (or in `directory`):
// the stage-discharge table, the water-surface line at the design discharge and the transport
// per discharge. Fields are separated by one tab, numbers in the stream's default formatting,
// and every line is flushed as it is written.
class ResultFiles {
public:
    // Creates (or empties) the three files and writes the two header lines. A file that cannot
    // be created throws Failure (cannotCreate) with "Unable to create <name>".
    ResultFiles();
    explicit ResultFiles(const std::string& directory);
    ResultFiles(const ResultFiles&) = delete;
    ResultFiles& operator=(const ResultFiles&) = delete;

    // Writes every entry of the table in discharge order: elevation, then discharge.
    void writeRatingCurve(const ReleaseLookup& table);
    // Writes the transport row of discharge Q and, at the design discharge, the two
    // water-surface rows.
    void writeResultRow(const double& Q, const SectionState& state, const Capacity& capacity,
                        const double& designQ);

    std::string ratingCurveName;
    std::string bedloadName;
    std::ofstream ratingCurveStream;
    std::ofstream bedloadStream;
    std::string hydVarName;
    std::ofstream hydVarStream;

private:
    // Ends the line and flushes it to disk; a failed write throws Failure (cannotWrite).
    static void endLine(std::ofstream& stream, const std::string& name);
};

} // namespace tallorn
