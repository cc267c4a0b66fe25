/*
 * Runs the fit of the main-channel roughness to gauged water surfaces, writes its result tables
 * and prints a summary on standard output. The subcommand is registered first; once the command
 * line is parsed, its callback calls execute, whose return value becomes the exit status. execute
 * goes through the section, the measurements, the fit, the files and the printed summary in that
 * order, so input refused along the way stops it before a file is written. The helpers at the top
 * only turn numbers, names and scores into text, and the summary of the calibrations draws on the
 * same fit result as the tables.
 */
#include "apps/tallorn/fit_command.hpp"

#include "analysis/calibration/calibration_table.hpp"
#include "analysis/calibration/fit.hpp"
#include "analysis/calibration/fit_tables.hpp"
#include "io/field/measurements.hpp"
#include "io/legacy/run_inputs.hpp"
#include "io/tables/csv_table.hpp"
#include "util/error.hpp"
#include "util/files.hpp"
#include "util/number_text.hpp"
#include "util/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tallorn::cli {

namespace {

using calibration::LawFit;
using calibration::notComputed;

// Rounds to a tenth of a millimetre: 0.01234 becomes 123.4, then 123, and prints as "0.0123 m".
// std::round takes halves away from zero, so a negative bias is rounded like a positive one.
std::string metres(double v) {
    return printedNumber(std::round(v * 10000) / 10000) + " m";
}

// Takes a fraction of one, not a percentage, and keeps one decimal: 0.7036 becomes 703.6, then
// 704, and prints as "70.4 %".
std::string percent(double share) {
    return printedNumber(std::round(share * 1000) / 10) + " %";
}

// `value` to three significant digits, for the printed summary.
std::string threeDigits(double value) {
    // Zero has no finite logarithm, and a NaN or an infinity has no digits to round, so these skip
    // the scaling below.
    if (!std::isfinite(value) || value == 0.0) {
        return printedNumber(value);
    }
    // The unit is the place of the third significant digit. For 0.31234 the floor of the logarithm
    // is -1, so the unit is 0.001 and the result 0.312; for 1234 the unit is 10 and the result
    // 1230. fabs lets negative values through the logarithm.
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(value))) - 2.0);
    return printedNumber(std::round(value / unit) * unit);
}

// "S&J (vpe), factor+scale" or "power law": a calibration as the summary names it.
std::string shownName(const calibration::CalibrationRow& row) {
    // Read before the test of the law, so the row of the power law needs its `calibrated` too.
    const std::string method = calibration::methodName(row.calibrated->method);
    // A null law marks the power law; `formula` is dereferenced only for the other rows.
    return row.law == nullptr
               ? "power law"
               : std::string(row.formula->name) + " (" + row.law->name + "), " + method;
}

// "70 % within a factor 2, RMS of log10 ratio 0.312" of scores, or "not scored".
std::string shownScores(const calibration::LogScores& scores) {
    // With no samples scored the shares and the RMS describe nothing, so the words replace them.
    if (scores.samples == 0) {
        return "not scored";
    }
    return percent(scores.withinFactor2) + " within a factor 2, " + percent(scores.withinFactor10) +
           " within 10, RMS of log10 ratio " + threeDigits(scores.rmsLog10Ratio);
}

// The summary of the calibrations: one line each, the best out of sample and the scatter of the
// measurement.
void printCalibrations(const calibration::FitResult& fit) {
    const calibration::SampleSet& set = fit.sampleSet;
    if (!fit.calibrated) {
        std::cout << "Calibration: none, no sample has a positive load\n";
        return;
    }
    // The groups left out in turn are days when the samples are grouped by date, otherwise the
    // samples that share a discharge.
    const char* groups = set.byDate ? "sampling days" : "the samples of one discharge";
    std::cout << "Calibration to the samples (floor " << threeDigits(set.floor)
              << " kg/s, a tenth of the smallest positive load; out of sample, each of the "
              << set.groups << " groups (" << groups << ") left out in turn):\n";
    // Kept in one vector because the weights and the index of the best row further down refer to
    // positions in it; sorting or filtering it here would put the wrong names beside them.
    const std::vector<calibration::CalibrationRow> rows = calibration::calibrationRows(fit);
    for (const calibration::CalibrationRow& row : rows) {
        const calibration::Calibrated& c = *row.calibrated;
        std::cout << "  " << shownName(row) << ": ";
        // A row that could not be fitted still gets its line, with the reason in place of
        // parameters and scores.
        if (!c.fitted()) {
            std::cout << "not fitted, " << c.failure << "\n";
            continue;
        }
        std::string parameters;
        // NaN marks a parameter that the row's method does not have. "factor" and "a" open the
        // list, while "scale" and "smearing" bring their own comma and so count on a parameter
        // before them, as in "factor 2, scale 0.9".
        if (!std::isnan(c.factor)) {
            parameters += "factor " + threeDigits(c.factor) + (c.atBound ? " (at a bound)" : "");
        }
        if (!std::isnan(c.scale)) {
            parameters += ", scale " + threeDigits(c.scale);
        }
        if (!std::isnan(c.a)) {
            parameters += "a " + threeDigits(c.a) + " kg/s, b " + threeDigits(c.b);
        }
        if (!std::isnan(c.smearing)) {
            parameters += ", smearing " + threeDigits(c.smearing);
        }
        std::cout << (parameters.empty() ? "" : parameters + "; ") << "in sample "
                  << shownScores(c.in) << "; out of sample " << shownScores(c.out) << " ("
                  << c.groupsScored << " groups)\n";
    }
    if (const auto best = calibration::bestCalibration(rows)) {
        std::cout << "Best out of sample: " << best->name() << ", "
                  << shownScores(best->calibrated->out) << "\n";
    } else {
        std::cout << "Best out of sample: none, no calibration is scored out of sample\n";
    }
    // The two choices among the rows, each scored by nested leave-one-group-out (the choice made
    // again without each group), beside the power law's own score out of sample.
    const calibration::ModelChoice& choice = fit.choice;
    std::string weights;
    // The loop stops at the shorter of the two lists, so an empty list of weights leaves the text
    // empty and "none" is printed. Rows under 0.01 are dropped without rescaling the others: of
    // 0.6, 0.395 and 0.005 the first two are shown, and the printed weights need not add up to 1.
    for (std::size_t k = 0; k < rows.size() && k < choice.weights.size(); ++k) {
        if (choice.weights[k] >= 0.01) {
            weights += (weights.empty() ? "" : ", ") + rows[k].name() + " " +
                       printedNumber(choice.weights[k]);
        }
    }
    std::cout << "Stack of the rows (weights of 0.01 or more): "
              << (weights.empty() ? std::string("none, no row is scored out of sample") : weights)
              << "\n";
    // An index of the best row at or past the end of the rows means there is none to name; the
    // bracket is then left out, and the scores follow directly.
    std::cout << "Scored nested (each group left out of the whole choice): stack "
              << shownScores(choice.stackOut) << " (" << choice.stackGroupsScored
              << " groups); best "
              << (choice.best < rows.size() ? "(" + rows[choice.best].name() + ") " : "")
              << shownScores(choice.bestOut) << " (" << choice.bestGroupsScored
              << " groups); the power law out of sample " << shownScores(fit.power.out) << "\n";
    std::cout << "Scatter of the measurement: ";
    if (fit.scatter.pairs == 0) {
        std::cout << "no group holds two samples of a positive load\n";
    } else {
        std::cout << percent(fit.scatter.share) << " of the " << fit.scatter.pairs
                  << " pairs of samples of one " << (set.byDate ? "day" : "discharge")
                  << " lie within a factor 2 of each other\n";
    }
}

} // namespace

// The callback keeps `this` and a reference to `status`, so both must outlive the parsing of the
// command line.
void FitCommand::addTo(CLI::App& app, int& status) {
    CLI::App* command = app.add_subcommand(
        "fit", "Fit the main-channel roughness to gauged water surfaces and score the bedload "
               "formulas against measured samples, under a constant coefficient and under the "
               "variable-power equation");
    addSectionFolder(*command, directory);
    field.addTo(*command, true);
    command->add_option("--out", out, "Folder for the result files (default: DIR)");
    section.addTo(*command);
    command->footer("Writes fit-gaugings.csv, fit-summary.csv and, with samples, "
                    "fit-samples.csv and fit-calibration.csv (every formula calibrated to the "
                    "samples: none, factor, factor+scale, and the power law), only when every "
                    "measurement was accepted. The constant "
                    "coefficient is searched from 5 to 100 m^(1/3)/s to 0.01. Exit status: 0 "
                    "done, 1 refused input, 2 a wrong command line.");
    command->callback([this, &status] {
        // Copied here and not while the options are added, because the flag has its value only
        // after parsing; field.read() in execute comes later.
        field.acceptUnits = section.acceptUnits;
        // Must be a named object that lives until execute returns, since the section, the
        // measurements and the fit each print their own warnings.
        const WarningsOnce once;
        status = execute();
    });
}

int FitCommand::execute() const {
    // Stands before the try block, so an exception from the options leaves execute for its caller
    // and is not printed here with the folder's name.
    const StudyOptions options = section.studyOptions();
    const std::string in = folderOf(directory);
    const std::string target = out.empty() ? in : out;
    try {
        calibration::SectionFit study(in, options);
        // Printed ahead of the unit check, so the user sees these warnings even when the check
        // then refuses the input.
        printWarnings(study.warnings());
        printWarnings(section.warnings());
        // Needs the flow data of the section, hence only after the study is built; a refusal ends
        // in the catch below with status 1.
        section.checkUnits(study.flowData());
        printWarnings(section.curveWarnings(options, study.flowData()));

        const calibration::FieldData measured = field.read();
        // The calibrations of the formulas share the CPUs this process may run on.
        const unsigned threads = usableProcessors();
        const calibration::FitResult fit = study.fit(measured, threads);
        printWarnings(fit.warnings);
        const std::vector<Gauging>& gauged = measured.gaugings;
        const std::vector<BedloadSample>& sampled = measured.samples;
        // The laws are told apart by position alone: the constant coefficient first, the
        // variable-power equation second. Both entries are read whether or not the law could be
        // computed.
        const LawFit& constantLaw = fit.laws[0];
        const LawFit& vpeLaw = fit.laws[1];
        const std::vector<const LawFit*> laws = {&constantLaw, &vpeLaw};
        const std::vector<const FormulaInfo*>& formulas = fit.formulas;

        // The tables are built in memory before the folder is made, so a Failure in reading,
        // fitting or tabulating leaves no new folder or file behind.
        const calibration::FitTables tables = calibration::fitTables(fit, measured);

        makeFolder(target);
        const std::string gaugingPath = pathIn(target, "fit-gaugings.csv");
        const std::string summaryPath = pathIn(target, "fit-summary.csv");
        const std::string samplePath = pathIn(target, "fit-samples.csv");
        const std::string calibrationPath = pathIn(target, "fit-calibration.csv");
        writeTextFile(gaugingPath, tables.gaugings.text());
        // Without samples neither of these two files is written, and the closing "Written" line
        // leaves them out by the same test.
        if (!sampled.empty()) {
            writeTextFile(samplePath, tables.samples.text());
            writeTextFile(calibrationPath, calibration::calibrationTable(fit, section.grainSizes,
                                                                         sectionFingerprint(in))
                                               .text());
        }
        writeTextFile(summaryPath, tables.summary.text());

        std::cout << "Section " << in << ": " << gauged.size() << " gaugings, " << sampled.size()
                  << " bedload samples\n"
                  << "Constant main-channel coefficient: " << printedNumber(fit.kBefore)
                  << " m^(1/3)/s before, bias " << metres(fit.before.bias) << ", RMS "
                  << metres(fit.before.rms) << ", largest " << metres(fit.before.largest) << "\n"
                  << "  fitted ";
        // The coefficient and residuals are printed only for a computed law; otherwise the reason
        // takes their place and the run still ends with status 0.
        if (constantLaw.computed()) {
            std::cout << printedNumber(constantLaw.kMain) << " m^(1/3)/s (" << fit.ratings
                      << " ratings of the section), bias " << metres(constantLaw.residuals.bias)
                      << ", RMS " << metres(constantLaw.residuals.rms) << ", largest "
                      << metres(constantLaw.residuals.largest) << "\n";
        } else {
            std::cout << notComputed(constantLaw) << "\n";
        }
        std::cout << "Variable-power equation: ";
        if (vpeLaw.computed()) {
            std::cout << printedNumber(std::round(vpeLaw.kMain * 100) / 100)
                      << " m^(1/3)/s at the largest gauging, bias " << metres(vpeLaw.residuals.bias)
                      << ", RMS " << metres(vpeLaw.residuals.rms) << ", largest "
                      << metres(vpeLaw.residuals.largest) << "\n";
        } else {
            std::cout << notComputed(vpeLaw) << "\n";
        }
        if (!sampled.empty()) {
            const bool surface = std::any_of(formulas.begin(), formulas.end(), [](const auto* f) {
                return f->beds == Beds::surface;
            });
            std::cout << "Bedload, bare bed"
                      << (surface ? " (the surface for the formulas of mixtures)" : "")
                      << ", against " << sampled.size() << " samples:\n";
            if (fit.measuredZeros > 0) {
                std::cout << "  " << fit.measuredZeros
                          << (fit.measuredZeros == 1 ? " sample" : " samples")
                          << " measured zero load, left out of the ratios\n";
            }
            // `scores` of a law runs parallel to `formulas`, so one index serves both. With the
            // formulas outside and the laws inside, the two laws of a formula stand on
            // neighbouring lines.
            for (std::size_t i = 0; i < formulas.size(); ++i) {
                for (const LawFit* law : laws) {
                    if (!law->computed()) {
                        continue; // said with the law above
                    }
                    const FormulaScores& s = law->scores[i];
                    std::cout << "  " << formulas[i]->name << " (" << law->name << "): ";
                    // When every prediction is zero there is no ratio to average, so one sentence
                    // replaces the scores.
                    if (s.zeroPredictions == s.samples) {
                        std::cout << "predicts no motion of the bed at all " << s.samples
                                  << " samples\n";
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
        // Outside the block for samples, so formulas that could not be computed are listed for a
        // fit to gaugings alone as well.
        for (const MissingFormula& m : fit.missing) {
            std::cout << "  " << m.info->name << ": not computed, " << m.reason << '\n';
        }
        if (!sampled.empty()) {
            printCalibrations(fit);
        }
        std::cout << "Threads: " << threads << " (" << usableProcessorsSaid() << ")\n";
        std::cout << "Written: " << gaugingPath
                  << (sampled.empty() ? "" : ", " + samplePath + ", " + calibrationPath) << ", "
                  << summaryPath << '\n';
        return exitOk;
    } catch (const Failure& failure) {
        // Only a Failure becomes a message and status 1; other exceptions pass through to the
        // caller.
        printError(in + ": " + failure.message());
        return exitRefused;
    }
}

} // namespace tallorn::cli
