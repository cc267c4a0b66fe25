/*
 * Connects the nested subcommands `regional fit` and `regional predict` to the regional model.
 * Parsing fills the fields of the command, then the callback of the subcommand given runs its
 * execute method and stores the exit status in the caller's variable. A fit turns a table of
 * samples into a model file and a table of scores; a prediction reads such a model file back and
 * applies it to a second table. Both finish reading and computing before they make the output
 * folder, so a table that is refused leaves nothing written.
 */
#include "apps/tallorn/regional_command.hpp"

#include "analysis/regional/regional_model.hpp"
#include "io/tables/csv_table.hpp"
#include "io/tables/river_samples.hpp"
#include "util/error.hpp"
#include "util/files.hpp"
#include "util/number_text.hpp"

#include <cmath>
#include <iostream>

namespace tallorn::cli {

void RegionalCommand::addTo(CLI::App& app, int& status) {
    CLI::App* command = app.add_subcommand(
        "regional", "A regional model of bed load learnt from samples of many rivers, for "
                    "reaches without samples");
    // Exactly one of fit and predict must follow. Without this rule a bare `tallorn regional`
    // would parse, run neither callback and end with exitOk.
    command->require_subcommand(1);
    CLI::App* fit = command->add_subcommand(
        "fit", "Fit the regional model on a table of samples of many rivers and score it, "
               "leaving one river out at a time");
    fit->add_option("TABLE", fitTable,
                    "CSV table: river, width_m, slope, discharge_m3s, d16_mm, d50_mm, d84_mm, "
                    "d90_mm, bedload_g_s_m")
        ->required();
    fit->add_option("--out", fitOut,
                    "Folder for regional.csv and regional-scores.csv (default: .)");
    fit->add_flag("--quiet", quiet, "Leave out the summary on standard output");
    fit->footer("Writes regional.csv (the backbone, every coefficient with its standard error, "
                "tau and sigma in log10, the descriptors' ranges, the rows and rivers) and "
                "regional-scores.csv (leave-one-river-out scores of the model, its backbone alone, "
                "each formula uncalibrated and a log-linear regression). Exit status: 0 done, 1 "
                "refused input, 2 a wrong command line.");
    // CLI11 runs this during app.parse, after the options are stored. The callback keeps a pointer
    // to this object and a reference to status, so both must outlive the parse.
    fit->callback([this, &status] { status = executeFit(); });

    CLI::App* predict = command->add_subcommand(
        "predict", "Predict the bed load at the reaches of a table by a regional model");
    predict
        ->add_option("TABLE", predictTable,
                     "CSV table: river, width_m, slope, discharge_m3s, d16_mm, d50_mm, "
                     "d84_mm, d90_mm (a column bedload_g_s_m is ignored)")
        ->required();
    predict->add_option("--model", model, "regional.csv of `tallorn regional fit`")->required();
    predict->add_option("--out", predictOut, "Folder for regional-predictions.csv (default: .)");
    // Bound to the same field as the flag of fit. They cannot clash, since one command line takes
    // only one of the two.
    predict->add_flag("--quiet", quiet, "Leave out the summary on standard output");
    predict->footer("Writes regional-predictions.csv: the input columns, the reach's depth, "
                    "velocity and descriptors, the backbone's rate, p05_g_s_m, p50_g_s_m, "
                    "p95_g_s_m and mean_g_s_m of the predictive distribution at a river not in "
                    "the model, and outside_range (yes where a descriptor lies outside the "
                    "model's ranges: extrapolated). Exit status: 0 done, 1 refused input, 2 a "
                    "wrong command line.");
    predict->callback([this, &status] { status = executePredict(); });
}

// Returns exitOk once both files are written, or exitRefused on a Failure from any step. Other
// exceptions pass through to main, which prints them and returns 1.
int RegionalCommand::executeFit() const {
    try {
        const RiverTable table = readRiverTableFile(fitTable);
        const RegionalFit fit = fitRegional(table);
        // Outside the test of quiet below: --quiet drops the summary but not the warnings.
        printWarnings(fit.warnings);
        makeFolder(fitOut);
        const std::string modelPath = pathIn(fitOut, "regional.csv");
        const std::string scoresPath = pathIn(fitOut, "regional-scores.csv");
        writeTextFile(modelPath, regionalModelTable(fit.model).text());
        writeTextFile(scoresPath, regionalScoresTable(fit.scores).text());
        if (!quiet) {
            const RegionalModel& m = fit.model;
            std::cout << "Regional model of " << m.rows << " samples of " << m.rivers
                      << " rivers, backbone " << backboneFormula(m).name << ": tau "
                      << printedNumber(m.tau) << ", sigma " << printedNumber(m.sigma)
                      << " (log10)\n";
            for (const RegionalScore& s : fit.scores) {
                // The scores are fractions, so 0.65 is shown as 65 %.
                std::cout << "  " << s.model << ": within x2 " << printedNumber(100.0 * s.withinTwo)
                          << " %, within x10 " << printedNumber(100.0 * s.withinTen) << " %";
                // The coverage is optional: a score without one gets a line that ends after the
                // x10 share.
                if (s.coverage90) {
                    std::cout << ", 90 % interval holds " << printedNumber(100.0 * *s.coverage90)
                              << " %";
                }
                std::cout << '\n';
            }
            std::cout << "Written: " << modelPath << ", " << scoresPath << '\n';
        }
        return exitOk;
    } catch (const Failure& failure) {
        printError(failure.message());
        return exitRefused;
    }
}

// Reads the model before the table, so when both are bad the message is about the model. Failures
// are handled as in executeFit.
int RegionalCommand::executePredict() const {
    try {
        const RegionalModel m = readRegionalModelFile(model);
        const RiverTable table = readRiverTableFile(predictTable);
        // The qualification is needed: the plain name would find the member string predictTable,
        // which hides the function.
        const RegionalPredictions predictions = tallorn::predictTable(m, table);
        printWarnings(predictions.warnings);
        makeFolder(predictOut);
        const std::string path = pathIn(predictOut, "regional-predictions.csv");
        writeTextFile(path, predictions.table.text());
        if (!quiet) {
            std::cout << predictions.table.rows() << " rows predicted by the regional model "
                      << model << " (backbone " << backboneFormula(m).name << ")\nWritten: " << path
                      << '\n';
        }
        return exitOk;
    } catch (const Failure& failure) {
        printError(failure.message());
        return exitRefused;
    }
}

} // namespace tallorn::cli
