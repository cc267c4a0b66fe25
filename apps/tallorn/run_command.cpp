/*
 * Computes one section at a list of discharges and writes the results as tables, with a summary on
 * standard output. Parsing fills the command's fields, and the callback then runs execute and
 * stores its return value as the exit status. The section's options or a calibration row settle
 * the study, the study gives one result per discharge, and those results feed the tables, the
 * warnings and the regional capacities. A Failure after the option checks ends the run as refused,
 * except for a discharge outside the rating curve, which is skipped while the others go on.
 */
#include "apps/tallorn/run_command.hpp"

#include "analysis/loads/chosen_calibration.hpp"
#include "analysis/study/hydraulics_table.hpp"
#include "analysis/yield/calibrated_loads.hpp"
#include "core/transport/registry.hpp"
#include "io/field/grain_sizes.hpp"
#include "io/legacy/geometry_warnings.hpp"
#include "io/legacy/result_files.hpp"
#include "io/legacy/run_inputs.hpp"
#include "io/tables/csv_table.hpp"
#include "util/error.hpp"
#include "util/files.hpp"
#include "util/number_text.hpp"

#include <iostream>
#include <memory>
#include <optional>

namespace tallorn::cli {

void RunCommand::addTo(CLI::App& app, int& status) {
    CLI::App* command = app.add_subcommand(
        "run", "Compute a section: rating curve, hydraulics and bedload capacity of every formula "
               "at the ten discharges of the release run or at the discharges given");
    addSectionFolder(*command, directory);
    command->add_option("--out", out, "Folder for the result files (default: DIR)");
    command->add_option("--discharges", discharges,
                        "Discharges in m3/s instead of the ten of the release run: 2.5,10,40 or "
                        "@FILE with one discharge a line");
    command->add_flag("--quiet", quiet, "Leave out the summary on standard output");
    addLookupOption(*command, lookup);
    section.addTo(*command);
    calibration.addTo(*command, true);
    regional.addTo(*command, true);
    // The formulas named here are those in the registry with a non-null `fractions`, so the help
    // text follows the registry without an edit.
    command->footer(
        "Writes hydraulics.csv (one row per discharge, every column with its unit); with "
        "--grain-sizes also grain-sizes.csv (the curve's statistics) and bedload-fractions.csv "
        "(the load of each size class of " +
        listForSentence(slugsWhere(surfaceFormulas(),
                                   [](const FormulaInfo& f) { return f.fractions != nullptr; }),
                        " and ") +
        "). With "
        "--lookup release and none of --discharges, --formula, --k-main and --resistance, also "
        "ratingCurve.cvs, hydVar.txt and Bedload-Output.txt as Tallorn-V3 writes them. With "
        "--calibration the formula of its row comes first, calibrated, under the row's "
        "roughness, and hydraulics.csv names the row in its column calibration. With "
        "--regional FILE also regional-capacities.csv (the regional model's band at each "
        "discharge). Exit "
        "status: 0 a normal run, 1 refused input or a "
        "discharge outside the rating curve (the others are still computed), 2 a wrong command "
        "line.");
    command->callback([this, &status] {
        // Named so that it lives until execute has returned; an unnamed temporary would be
        // destroyed before the run starts.
        const WarningsOnce once;
        status = execute();
    });
}

int RunCommand::execute() const {
    // The null pointers take the places of the field data, flow record and bootstrap arguments,
    // which this command does not have. These checks stand before the try, so what they throw goes
    // to the caller and not to the handler below.
    checkApplies(options::Command::run, section, lookup, &calibration, nullptr, nullptr, nullptr);
    // With a calibration file these are only defaults. The whole set is assigned anew once the row
    // is read, so nothing set on it before then carries over.
    StudyOptions options = calibration.file.empty() ? section.studyOptions() : StudyOptions{};
    options.lookup = lookupOf(lookup);
    checkLookup(lookup, options);
    const std::string in = folderOf(directory);
    const std::string target = out.empty() ? in : out;
    try {
        std::string calibrationSaid;
        std::optional<CalibrationEntry> chosenRow;
        CalibrationFile rows;
        if (!calibration.file.empty()) {
            rows = readCalibrationFile(calibration.file);
            const CalibrationEntry& row = calibration.choose(rows);
            // Copied out because `row` ends with this block, while the unit and rate checks need
            // the entry once the study exists.
            chosenRow = row;
            printWarnings({otherSectionWarning(row, calibration.file, sectionFingerprint(in), in)});
            options = calibratedOptions(row, calibration.baseOptions(row, calibration.file));
            calibrationSaid = calibrationLine(row, calibration.file);
        }
        SectionStudy study(in, options);
        // Both checks compare the calibration with the study, so they wait until it is built, yet
        // still come before any folder or file is made.
        if (chosenRow) {
            checkCalibrationUnits(rows, study.flowData(), section.acceptUnits);
            checkCalibratedRate(study, *chosenRow, calibration.file);
        }
        printWarnings(study.inputs().warnings);
        printWarnings(section.warnings());
        section.checkUnits(study.flowData());
        // Asked only when the options came from the section's own arguments and not from a
        // calibration row.
        if (calibration.file.empty()) {
            printWarnings(section.curveWarnings(options, study.flowData()));
        }
        const bool releaseSeries = discharges.empty();
        const std::vector<double> wanted = releaseSeries
                                               ? releaseDischarges(study.flowData().designQ)
                                               : parseDischarges(discharges);
        // The release programs' files, where every number is theirs.
        const bool releaseRun = options.lookup == Lookup::release && releaseSeries &&
                                !options.calibration && section.formula.empty() &&
                                !(section.kMain > 0.0) && section.resistance == "constant";
        // Made only after the units and the discharge list have been accepted, so input refused
        // above leaves no new folder.
        makeFolder(target);

        HydraulicsTable hydraulics(study);
        FractionsTable fractions(study);
        std::unique_ptr<ResultFiles> releaseFiles;
        // A `kMain` of zero or below counts as not given. With --lookup release and --k-main 30,
        // 30 > 0 makes `releaseRun` false and the pointer stays null, which turns off every later
        // step for these files.
        if (releaseRun) {
            releaseFiles = std::make_unique<ResultFiles>(target);
            releaseFiles->writeRatingCurve(study.rated().lookup);
        }
        // A skipped discharge changes this status but not the flow. If 40 of 2.5,10,40 lies
        // outside the curve, the rows for 2.5 and 10 are still written, the summary says 2 of 3,
        // and the refused status is returned at the very end.
        int status = exitOk;
        bool releaseStopped = false;
        std::vector<DischargeResult> results;
        for (const double Q : wanted) {
            DischargeResult r;
            try {
                r = study.compute(Q);
            } catch (const Failure& failure) {
                // Other kinds go to the outer handler and end the run. The CSV files are written
                // after the loop, so such a failure leaves none from this run.
                if (failure.kind() != FailureKind::outOfRatingCurve) {
                    throw;
                }
                printError(in + ": " + failure.message());
                status = exitRefused;
                // As in the release program, the release files end before the first discharge
                // outside the rating curve; hydraulics.csv goes on with the others.
                if (releaseFiles) {
                    // `releaseFiles` itself is kept, because the summary still prints its file
                    // names.
                    releaseStopped = true;
                }
                continue;
            }
            // An empty text means there is nothing to warn about. The warning does not drop the
            // discharge: its row is added all the same.
            if (const std::string warning =
                    waterAboveSurveyWarning(study.profile(), Q, r.wse, aboveSurveyTolerance);
                !warning.empty()) {
                printWarnings({warning});
            }
            hydraulics.addRow(r);
            fractions.addRows(r);
            results.push_back(r);
            if (releaseFiles && !releaseStopped) {
                // The row of the run's formula, as the release program writes it.
                SectionState state;
                state.wse = r.wse;
                state.leftEdge = r.leftEdge;
                state.rightEdge = r.rightEdge;
                // front() takes the bare and armoured results of the first formula, so neither
                // list may be empty.
                releaseFiles->writeResultRow(Q, state, {r.bare.front(), r.armour.front()},
                                             study.flowData().designQ);
            }
        }
        // These wait for the end of the loop because two of them look at the results of all
        // computed discharges together.
        if (options.lookup == Lookup::solved) {
            printWarnings(
                {foldWarning(study.solver()), jumpWarning(results), twoSurfacesWarning(results)});
        }
        // The fraction rows are gathered in every run, but the table is written only when a
        // grain-size curve was given.
        if (options.grainSizes) {
            writeTextFile(pathIn(target, "grain-sizes.csv"),
                          grainSizeTable(options.grainSizes->statistics()));
            writeTextFile(pathIn(target, "bedload-fractions.csv"), fractions.table().text());
        }
        const std::string hydraulicsPath = pathIn(target, "hydraulics.csv");
        writeTextFile(hydraulicsPath, hydraulics.table().text());
        std::string regionalSaid;
        // Works from the results already computed, so a discharge skipped in the loop has no
        // regional capacity either. The line for the summary is kept in `regionalSaid`, since
        // --quiet may leave it out.
        if (regional.requested()) {
            const SectionRegional atSection = regional.section(study, regional.samples);
            const std::vector<RegionalCapacity> capacities = regionalCapacities(atSection, results);
            printWarnings({regionalRangeWarning(capacities,
                                                "outside_range = yes in regional-capacities.csv")});
            const std::string path = pathIn(target, "regional-capacities.csv");
            writeTextFile(path, regionalCapacityTable(capacities, atSection.site()).text());
            regionalSaid = regionalLine(atSection, regional.model) + "\nWritten: " + path;
        }

        if (!quiet) {
            std::cout << "Section " << in << ": " << hydraulics.table().rows() << " of "
                      << wanted.size() << " discharges computed, formula "
                      << study.formulas().front().info->name
                      << (study.resistance() == Resistance::vpe ? ", main-channel resistance vpe"
                                                                : "")
                      << (calibrationSaid.empty() ? "" : "\n" + calibrationSaid)
                      << "\nWritten: " << hydraulicsPath;
            if (releaseFiles) {
                std::cout << ", " << pathIn(target, releaseFiles->ratingCurveName) << ", "
                          << pathIn(target, releaseFiles->hydVarName) << ", "
                          << pathIn(target, releaseFiles->bedloadName);
            }
            if (!regionalSaid.empty()) {
                std::cout << '\n' << regionalSaid;
            }
            std::cout << "\nThreshold discharge (bare bed starts to move, to 0.1 %):\n";
            for (std::size_t i = 0; i < study.formulas().size(); ++i) {
                const FormulaInfo& f = *study.formulas()[i].info;
                std::cout << "  " << f.name << ": ";
                if (f.threshold == Threshold::none) {
                    std::cout << "none, the formula moves grains at any shear stress\n";
                    continue;
                }
                // Takes the formula's position in formulas(), so the index must come from that
                // same list. An empty result means that no threshold was found up to the study's
                // largest discharge.
                const auto threshold = study.thresholdDischarge(i);
                std::cout << (threshold ? printedNumber(*threshold) + " m3/s"
                                        : std::string("none within the rating curve (up to ") +
                                              printedNumber(study.largestDischarge()) + " m3/s)");
                if (f.threshold == Threshold::referenceTransport) {
                    std::cout << ", the reference discharge of the surface (W* = "
                              << printedNumber(f.referenceTransport) << ")";
                }
                std::cout << '\n';
            }
            for (const MissingFormula& m : study.missing()) {
                std::cout << "  " << m.info->name << ": not computed, " << m.reason << '\n';
            }
        }
        return status;
    } catch (const Failure& failure) {
        printError(in + ": " + failure.message());
        return exitRefused;
    }
}

} // namespace tallorn::cli
