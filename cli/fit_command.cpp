/*
 * Fits one main-channel coefficient to gauged water surfaces, then compares that constant law with
 * the variable-power law at the same gaugings and bedload samples. The measurements are read and
 * checked against the rating curve first. The search then re-rates a single section in place for
 * each trial, so the state of that section depends on the last coefficient set. Both laws end as a
 * LawResult whose lists follow the order of the gaugings, formulas and samples, and the tables are
 * built by those indices. Files are written last, once both laws have accepted the measurements.
 */
#include "cli/fit_command.hpp"

#include "field/fit_search.hpp"
#include "field/measurements.hpp"
#include "field/residuals.hpp"
#include "field/resistance.hpp"
#include "field/scores.hpp"
#include "flowdata/flow_data.hpp"
#include "output/csv_table.hpp"
#include "section/cross_section.hpp"
#include "transport/physical_constants.hpp"
#include "util/error.hpp"
#include "util/files.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace tallorn::cli {

namespace {

// Used only to turn a shear stress back into a hydraulic radius for the variable-power law.
constexpr double waterDensity = 1000.0; // kg/m3

// The range and resolution of the fitted main-channel coefficient, m^(1/3)/s.
constexpr double kLowest = 5.0;
constexpr double kHighest = 100.0;
// Both the last step of the search and the unit to which its result is rounded.
constexpr double kResolution = 0.01;

// What one resistance law gives at the gaugings and at the samples.
struct LawResult {
    // Also the prefix of the law's column names in the result files, so changing it changes their
    // headers.
    std::string name;
    // For the constant law the fitted value; for the variable-power law the value at the largest
    // gauging, left at 0 when there are no gaugings.
    double kMain = 0.0;      // m^(1/3)/s
    std::vector<double> wse; // computed at each gauging, m
    ResidualStatistics residuals{};
    // Indexed by formula first and sample second.
    std::vector<std::vector<double>> loads; // per formula, bare-bed capacity at each sample, kg/s
    // Stays empty when there are no samples, which is how the summary knows to leave its score
    // cells blank.
    std::vector<FormulaScores> scores;      // per formula
};

// Builds the failure without throwing it; the caller throws.
Failure refusedAt(const std::string& file, std::uint64_t line, const std::string& what) {
    return {FailureKind::rejectedInput, file + ", line " + std::to_string(line) + ": " + what};
}

// Every gauging stands above the lowest surveyed point and within the rating curve.
void checkGaugings(const std::vector<Gauging>& gaugings, const std::string& file,
                   const SectionStudy& study) {
    // A surface exactly at the lowest point is accepted. The discharges are tested separately by
    // checkInCurve, because that test also has to be made against the second law's curve.
    const double bottom = study.section().lowestElevation;
    for (const Gauging& g : gaugings) {
        if (g.wse < bottom) {
            throw refusedAt(file, g.line,
                            "the water surface " + printedNumber(g.wse) +
                                " m lies below the lowest point of the survey (" +
                                printedNumber(bottom) + " m)");
        }
    }
}

// Refuses a discharge outside the rating curve of `study`, naming the file and the line.
void checkInCurve(double Q, const std::string& file, std::uint64_t line,
                  const SectionStudy& study) {
    // Both ends of the curve are accepted. The limits belong to the study as it is rated at the
    // moment of the call.
    if (Q < study.smallestDischarge() || Q > study.largestDischarge()) {
        throw refusedAt(file, line,
                        "the discharge " + printedNumber(Q) +
                            " m3/s lies outside the rating curve (" +
                            printedNumber(study.smallestDischarge()) + " to " +
                            printedNumber(study.largestDischarge()) + " m3/s)");
    }
}

// Re-rates the section with main-channel coefficient k, on the prepared profile as it stands.
void rerate(SectionStudy& study, double k) {
    // The section is changed through the study's own pointer, so later calls on the study see the
    // new rating. The tables by discharge are emptied before the curve is rebuilt, so that no
    // entry of the previous coefficient can stand beside the new ones.
    CrossSection& s = *study.inputs().section;
    s.setMainChannelK(k);
    s.wseByQ.clear();
    s.velocityByQ.clear();
    s.areaByQ.clear();
    s.leftPointByQ.clear();
    s.rightPointByQ.clear();
    s.buildRatingCurve(study.flowData().slope);
}

// The computed water surface at every gauging, or nothing when one lies outside the curve.
std::optional<std::vector<double>> surfaces(SectionStudy& study,
                                            const std::vector<Gauging>& gaugings) {
    // The results follow the order of the gaugings. The section itself is left located at the last
    // gauging, so the call changes the study although it only seems to read it.
    CrossSection& s = *study.inputs().section;
    std::vector<double> wse;
    wse.reserve(gaugings.size());
    for (const Gauging& g : gaugings) {
        // The range is asked again at each call because it moves with the coefficient: a discharge
        // inside the curve of one trial may be outside that of another. One such gauging discards
        // the whole trial, since a misfit over fewer gaugings could not be compared with the
        // others.
        if (g.discharge < study.smallestDischarge() || g.discharge > study.largestDischarge()) {
            return std::nullopt;
        }
        // The discharge must be located before the surface is read, since wse holds the result of
        // the last location.
        s.locateDischarge(g.discharge);
        wse.push_back(s.wse);
    }
    return wse;
}

double rmsOf(const std::vector<double>& computed, const std::vector<double>& measured) {
    return waterSurfaceResiduals(computed, measured).rms;
}

// The law's water surfaces at the gaugings and capacities at the samples, on `study` as rated.
void evaluate(SectionStudy& study, const std::vector<Gauging>& gaugings,
              const std::vector<double>& measuredWse, const std::vector<BedloadSample>& samples,
              const std::vector<double>& measuredLoad, LawResult& law) {
    // The optional is dereferenced without a test, so every gauging must lie within the curve of
    // the study as now rated.
    law.wse = *surfaces(study, gaugings);
    law.residuals = waterSurfaceResiduals(law.wse, measuredWse);
    // Each formula gets its list even without samples, so the lists can be indexed by formula in
    // either case.
    law.loads.assign(study.formulas().size(), {});
    for (const BedloadSample& sample : samples) {
        // One computation gives a value per formula at one discharge, while loads keeps a list per
        // formula. With 2 formulas and 3 samples, three results of 2 values become two lists of 3,
        // in sample order, as the scoring against the measured loads needs.
        const DischargeResult r = study.compute(sample.discharge);
        for (std::size_t i = 0; i < r.bare.size(); ++i) {
            law.loads[i].push_back(r.bare[i]);
        }
    }
    if (!samples.empty()) {
        for (const std::vector<double>& predicted : law.loads) {
            law.scores.push_back(scoreFormula(predicted, measuredLoad));
        }
    }
}

// Rounds to a tenth of a millimetre for the console: 0.12346 becomes 1235 ten-thousandths, printed
// as 0.1235 m. The files receive the unrounded values.
std::string metres(double v) {
    return printedNumber(std::round(v * 10000) / 10000) + " m";
}

// Takes a share of one and keeps one decimal of the percentage: 0.6667 becomes 667 thousandths,
// printed as 66.7 %.
std::string percent(double share) {
    return printedNumber(std::round(share * 1000) / 10) + " %";
}

} // namespace

// The options are bound to members of this object and the callback keeps its address and a
// reference to status, so both must outlive the parsing of the command line.
void FitCommand::addTo(CLI::App& app, int& status) {
    CLI::App* command = app.add_subcommand(
        "fit", "Fit the main-channel roughness to gauged water surfaces and score the bedload "
               "formulas against measured samples, under a constant coefficient and under the "
               "variable-power equation");
    command->add_option("DIR", directory,
                        "Folder with flowData.dat, crosssection1.dat and crosssection2.dat "
                        "(default: the working folder)");
    command
        ->add_option("--gaugings", gaugings,
                     "Gaugings: discharge (m3/s) and water-surface elevation (m) a line")
        ->required();
    command->add_option("--samples", samples,
                        "Bedload samples: discharge (m3/s) and load of the section (kg/s) a line");
    // The option is kept so that execute can tell a datum of 0 that was given from one that was
    // not.
    stageDatumOption = command->add_option(
        "--stage-datum", stageDatum,
        "The gaugings give stages above this elevation (m) instead of water surfaces");
    command->add_option("--out", out, "Folder for the result files (default: DIR)");
    section.addTo(*command);
    command->footer("Writes fit-gaugings.csv, fit-summary.csv and, with samples, "
                    "fit-samples.csv, only when every measurement was accepted. The constant "
                    "coefficient is searched from 5 to 100 m^(1/3)/s to 0.01. Exit status: 0 "
                    "done, 1 refused input, 2 a wrong command line.");
    command->callback([this, &status] { status = execute(); });
}

// Runs the whole command and returns its exit status. A Failure thrown at any step is printed and
// becomes the refused status; other exceptions pass through to the caller.
int FitCommand::execute() const {
    StudyOptions options = section.studyOptions();
    const std::string in = folderOf(directory);
    const std::string target = out.empty() ? in : out;
    try {
        // Set whatever the section options hold, because this study carries the search for a
        // constant coefficient.
        options.resistance = Resistance::constant;
        SectionStudy constant(in, options);
        printWarnings(constant.inputs().warnings);

        // Decided by whether the option was given, not by its value, since 0 m is a possible
        // datum.
        const std::optional<double> datum =
            stageDatumOption != nullptr && stageDatumOption->count() > 0
                ? std::optional<double>(stageDatum)
                : std::nullopt;
        const std::vector<Gauging> gauged = readGaugingsFile(gaugings, datum);
        std::vector<BedloadSample> sampled;
        if (!samples.empty()) {
            sampled = readSamplesFile(samples);
        }
        // The first measurement refused ends the command, before the search spends any time.
        checkGaugings(gauged, gaugings, constant);
        for (const Gauging& g : gauged) {
            checkInCurve(g.discharge, gaugings, g.line, constant);
        }
        for (const BedloadSample& s : sampled) {
            checkInCurve(s.discharge, samples, s.line, constant);
        }
        // Same order as the gaugings, so that computed and measured surfaces pair by index.
        std::vector<double> measuredWse;
        measuredWse.reserve(gauged.size());
        for (const Gauging& g : gauged) {
            measuredWse.push_back(g.wse);
        }
        std::vector<double> measuredLoad;
        measuredLoad.reserve(sampled.size());
        for (const BedloadSample& s : sampled) {
            measuredLoad.push_back(s.load);
        }

        // Before: the coefficient the section was prepared with.
        const double kBefore = constant.section().kMain;
        // Must be taken before the search, which overwrites the rating the section was prepared
        // with. The checks above ensure that the surfaces exist here.
        const ResidualStatistics before =
            waterSurfaceResiduals(*surfaces(constant, gauged), measuredWse);

        // The constant law: every trial re-rates the prepared section.
        const auto start = std::chrono::steady_clock::now();
        // A grid of 9501 ratings takes some hundred times one release run of a surveyed river,
        // so the coefficient is found at 1, then refined at 0.1 and at 0.01 one step either
        // side of the best: the misfit falls and rises once across a step of 1.
        std::size_t ratings = 0;
        // Each call leaves the section rated at its own k. A trial whose curve does not reach
        // every gauging has no misfit and gives NaN.
        const auto misfit = [&](double k) {
            ++ratings;
            rerate(constant, k);
            const auto wse = surfaces(constant, gauged);
            return wse ? rmsOf(*wse, measuredWse) : std::nan("");
        };
        // With both ends counted, this grid holds 96 values and the two refinements at most 21
        // each, against 9501 for a single grid at 0.01.
        double kFitted = searchGrid(kLowest, kHighest, 1.0, misfit);
        // The window reaches one step of the previous grid to either side. A best of 37 is refined
        // from 36 to 38 by 0.1; if that gives 37.4, the last pass runs from 37.3 to 37.5 by 0.01.
        // A best at the lower limit of 5 is searched from 5 to 6 only.
        for (const double step : {0.1, kResolution}) {
            const double previous = step * 10;
            kFitted = searchGrid(std::max(kLowest, kFitted - previous),
                                 std::min(kHighest, kFitted + previous), step, misfit);
        }
        // Removes the error that adding steps may leave in the last digits, so that 37.4200001 is
        // reported and rated as 37.42.
        kFitted = std::round(kFitted / kResolution) * kResolution;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The last trial need not have been the best one, so the section is rated again before its
        // results are taken.
        rerate(constant, kFitted);
        LawResult constantLaw;
        constantLaw.name = "constant";
        constantLaw.kMain = kFitted;
        evaluate(constant, gauged, measuredWse, sampled, measuredLoad, constantLaw);

        // The variable-power law: the coefficient follows the stage.
        options.resistance = Resistance::vpe;
        // A coefficient fixed in the options is dropped, as under this law it follows from the
        // flow.
        options.kMain.reset();
        // A separate study, so the fitted rating of the constant one stays as it is.
        SectionStudy vpe(in, options);
        // This law has its own rating curve with its own limits, so passing the checks of the
        // constant law is not enough. It also makes the dereference in evaluate valid for this
        // study.
        for (const Gauging& g : gauged) {
            checkInCurve(g.discharge, gaugings, g.line, vpe);
        }
        for (const BedloadSample& s : sampled) {
            checkInCurve(s.discharge, samples, s.line, vpe);
        }
        LawResult vpeLaw;
        vpeLaw.name = "vpe";
        evaluate(vpe, gauged, measuredWse, sampled, measuredLoad, vpeLaw);
        if (!gauged.empty()) {
            // The coefficient of the main channel at the largest gauging: R from the mean shear
            // stress of the wetted main channel, rho g R J.
            double largestQ = gauged.front().discharge;
            // The gaugings are not assumed to be sorted by discharge.
            for (const Gauging& g : gauged) {
                largestQ = std::max(largestQ, g.discharge);
            }
            const DischargeResult r = vpe.compute(largestQ);
            // Solves the shear stress for R. For example, 50 N/m2 on a slope of 0.005 gives 50 /
            // (1000 x 9.81 x 0.005), about 1.02 m.
            const double R = r.shearStress / (waterDensity * gravity * vpe.flowData().slope);
            // Without a d84 in the options, the d90 of the flow data takes its place.
            const double d84 = options.d84 ? *options.d84 : vpe.flowData().d90;
            vpeLaw.kMain = vpeStrickler(R, d84);
        }

        // This order sets the order of columns and rows in the tables and of the laws on the
        // console.
        const std::vector<const LawResult*> laws = {&constantLaw, &vpeLaw};
        // One list serves both laws, so index i must mean the same formula in the results of
        // either study.
        const std::vector<StudyFormula>& formulas = constant.formulas();

        std::vector<std::string> gaugingColumns = {"discharge_m3s", "measured_wse_m"};
        for (const LawResult* law : laws) {
            gaugingColumns.push_back(law->name + "_wse_m");
            gaugingColumns.push_back(law->name + "_residual_m");
        }
        CsvTable gaugingTable(gaugingColumns);
        for (std::size_t i = 0; i < gauged.size(); ++i) {
            gaugingTable.row();
            gaugingTable.cell(gauged[i].discharge);
            gaugingTable.cell(gauged[i].wse);
            for (const LawResult* law : laws) {
                gaugingTable.cell(law->wse[i]);
                // Computed minus measured: a positive residual means that the law puts the surface
                // too high.
                gaugingTable.cell(law->wse[i] - gauged[i].wse);
            }
        }

        std::vector<std::string> sampleColumns = {"discharge_m3s", "measured_kg_s"};
        for (const LawResult* law : laws) {
            // The headers run by law and then by formula; the loops that fill the rows below must
            // keep the same nesting, or values land under the wrong name.
            for (const StudyFormula& f : formulas) {
                sampleColumns.push_back(law->name + "_" + f.info->slug + "_kg_s");
            }
        }
        CsvTable sampleTable(sampleColumns);
        for (std::size_t j = 0; j < sampled.size(); ++j) {
            sampleTable.row();
            sampleTable.cell(sampled[j].discharge);
            sampleTable.cell(sampled[j].load);
            for (const LawResult* law : laws) {
                for (std::size_t i = 0; i < formulas.size(); ++i) {
                    sampleTable.cell(law->loads[i][j]);
                }
            }
        }

        CsvTable summary({"law", "formula", "k_main", "bias_m", "rms_m", "largest_residual_m",
                          "samples", "within_factor_2", "within_factor_10", "geometric_mean_ratio",
                          "zero_predictions"});
        for (const LawResult* law : laws) {
            // A row per law and formula, so the coefficient and the surface residuals of a law
            // repeat on each of its rows.
            for (std::size_t i = 0; i < formulas.size(); ++i) {
                summary.row();
                summary.cell(law->name);
                summary.cell(formulas[i].info->slug);
                summary.cell(law->kMain);
                summary.cell(law->residuals.bias);
                summary.cell(law->residuals.rms);
                summary.cell(law->residuals.largest);
                summary.cell(static_cast<double>(sampled.size()));
                // Four empty cells stand for the four scores, which keeps the row at the eleven
                // columns of the header.
                if (law->scores.empty()) {
                    for (int c = 0; c < 4; ++c) {
                        summary.emptyCell();
                    }
                } else {
                    const FormulaScores& s = law->scores[i];
                    summary.cell(s.withinFactor2);
                    summary.cell(s.withinFactor10);
                    // A mean ratio that is not finite is left blank rather than written as text in
                    // a column of numbers.
                    if (std::isfinite(s.geometricMeanRatio)) {
                        summary.cell(s.geometricMeanRatio);
                    } else {
                        summary.emptyCell();
                    }
                    summary.cell(static_cast<double>(s.zeroPredictions));
                }
            }
        }

        // Reached only after both laws are computed, so a refused measurement leaves no result
        // file behind.
        makeFolder(target);
        const std::string gaugingPath = pathIn(target, "fit-gaugings.csv");
        const std::string summaryPath = pathIn(target, "fit-summary.csv");
        const std::string samplePath = pathIn(target, "fit-samples.csv");
        writeTextFile(gaugingPath, gaugingTable.text());
        if (!sampled.empty()) {
            writeTextFile(samplePath, sampleTable.text());
        }
        writeTextFile(summaryPath, summary.text());

        std::cout << "Section " << in << ": " << gauged.size() << " gaugings, " << sampled.size()
                  << " bedload samples\n"
                  << "Constant main-channel coefficient: " << printedNumber(kBefore)
                  << " m^(1/3)/s before, bias " << metres(before.bias) << ", RMS "
                  << metres(before.rms) << ", largest " << metres(before.largest) << "\n"
                  << "  fitted " << printedNumber(kFitted) << " m^(1/3)/s (" << ratings
                  << " ratings in " << printedNumber(std::round(seconds * 100) / 100)
                  << " s), bias " << metres(constantLaw.residuals.bias) << ", RMS "
                  << metres(constantLaw.residuals.rms) << ", largest "
                  << metres(constantLaw.residuals.largest) << "\n"
                  << "Variable-power equation: "
                  << printedNumber(std::round(vpeLaw.kMain * 100) / 100)
                  << " m^(1/3)/s at the largest gauging, bias " << metres(vpeLaw.residuals.bias)
                  << ", RMS " << metres(vpeLaw.residuals.rms) << ", largest "
                  << metres(vpeLaw.residuals.largest) << "\n";
        if (!sampled.empty()) {
            std::cout << "Bedload, bare bed, against " << sampled.size() << " samples:\n";
            for (std::size_t i = 0; i < formulas.size(); ++i) {
                // The laws are nested inside the formula here, unlike in the tables, so that the
                // two results of one formula print on neighbouring lines.
                for (const LawResult* law : laws) {
                    const FormulaScores& s = law->scores[i];
                    std::cout << "  " << formulas[i].info->name << " (" << law->name << "): ";
                    // When each prediction is zero, a sentence replaces the scores.
                    if (s.zeroPredictions == s.samples) {
                        std::cout << "zero at every sample: the armour is not moved by these "
                                     "flows; the measured load passes over it.\n";
                        continue;
                    }
                    std::cout << percent(s.withinFactor2) << " within a factor 2, "
                              << percent(s.withinFactor10) << " within 10, geometric mean ratio "
                              << (std::isfinite(s.geometricMeanRatio)
                                      ? printedNumber(std::round(s.geometricMeanRatio * 1000) /
                                                      1000)
                                      : std::string("none"))
                              << ", " << s.zeroPredictions << " zero\n";
                }
            }
        }
        // Printed with or without samples, so the reader learns why a formula is absent from the
        // tables.
        for (const MissingFormula& m : constant.missing()) {
            std::cout << "  " << m.info->name << ": not computed, it " << m.reason << '\n';
        }
        std::cout << "Written: " << gaugingPath << (sampled.empty() ? "" : ", " + samplePath)
                  << ", " << summaryPath << '\n';
        return exitOk;
    } catch (const Failure& failure) {
        printError(failure.message());
        return exitRefused;
    }
}

} // namespace tallorn::cli
