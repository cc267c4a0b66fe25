/*
 * Writes the results of a run to three tab-separated text files. The constructor creates them all
 * and gives two of them a header line; the rating curve has none. Rows are then appended, each
 * closed by endLine, so that a failed write throws at the row where it happens.
 */
#include "io/legacy/result_files.hpp"

#include "util/error.hpp"
#include "util/files.hpp"

#include <cmath>
#include <locale>

namespace tallorn {

namespace {

// A discharge of the series within this of the design discharge is the design discharge, m3/s.
constexpr double designTolerance = 1e-4;

void create(std::ofstream& stream, const std::string& directory, const std::string& name) {
    stream.open(pathIn(directory, name));
    if (stream.fail()) {
        throw Failure(FailureKind::cannotCreate, "Unable to create " + name);
    }
    // Keeps the decimal point and leaves out digit grouping even if the program has set a global
    // locale that would write 1234.5 as 1.234,5.
    stream.imbue(std::locale::classic());
}

} // namespace

ResultFiles::ResultFiles() : ResultFiles(std::string()) {}

// The files are created one after another, so when a later one fails, those before it already
// exist and have been emptied.
ResultFiles::ResultFiles(const std::string& directory)
    : ratingCurveName("ratingCurve.cvs"), bedloadName("Bedload-Output.txt"),
      hydVarName("hydVar.txt") {
    create(ratingCurveStream, directory, ratingCurveName);
    create(hydVarStream, directory, hydVarName);
    hydVarStream << "WSE_Cal" << '\t' << "XT";
    endLine(hydVarStream, hydVarName);
    create(bedloadStream, directory, bedloadName);
    bedloadStream << "Q_cms" << '\t' << "QG0_kg_s" << '\t' << "QG0_l_s" << '\t' << "QGD_kg_s"
                  << '\t' << "QGD_l_s";
    endLine(bedloadStream, bedloadName);
}

void ResultFiles::endLine(std::ofstream& stream, const std::string& name) {
    stream << '\n';
    // Flushed before the test, since a full disk may show only when the buffer is written out. The
    // stream keeps its error state, so a fault in an earlier field of the line is caught here too.
    stream.flush();
    if (!stream) {
        throw Failure(FailureKind::cannotWrite, "Unable to write " + name);
    }
}

void ResultFiles::writeRatingCurve(const ReleaseLookup& table) {
    for (const Stage& stage : table.byDischarge()) {
        ratingCurveStream << stage.wse << '\t' << stage.discharge;
        endLine(ratingCurveStream, ratingCurveName);
    }
}

void ResultFiles::writeResultRow(const double& Q, const SectionState& state,
                                 const Capacity& capacity, const double& designQ) {
    // The capacities are in kilograms per second: 5.3 kg/s is written as 2 l/s.
    bedloadStream << Q << '\t' << capacity.bare << '\t' << capacity.bare / sedimentDensityKgPerLitre
                  << '\t' << capacity.armour << '\t' << capacity.armour / sedimentDensityKgPerLitre;
    endLine(bedloadStream, bedloadName);
    // With a design discharge of 12.5, a Q of 12.50005 matches and 12.5002 does not. The two rows
    // share one elevation and give the left and right ends of the water line; each further
    // matching Q adds another pair.
    if (std::fabs(Q - designQ) <= designTolerance) {
        hydVarStream << state.wse << '\t' << state.leftEdge;
        endLine(hydVarStream, hydVarName);
        hydVarStream << state.wse << '\t' << state.rightEdge;
        endLine(hydVarStream, hydVarName);
    }
}

} // namespace tallorn
