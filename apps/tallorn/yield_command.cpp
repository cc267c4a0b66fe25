#include "apps/tallorn/yield_command.hpp"

#include "analysis/loads/bootstrap.hpp"
#include "analysis/yield/record_capacities.hpp"
#include "analysis/yield/yield.hpp"
#include "analysis/yield/yield_messages.hpp"
#include "analysis/yield/yield_tables.hpp"
#include "io/records/flow_record.hpp"
#include "io/tables/csv_table.hpp"
#include "util/error.hpp"
#include "util/files.hpp"
#include "util/number_text.hpp"
#include "util/parallel.hpp"
#include "util/units.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace tallorn::cli {

namespace {

// How many studies of the section to make beforehand for the threads of the capacities over the
// record in `file`: as many as threads after the calling one that capacitiesOverRecord can give a
// share (one for every 32 distinct discharges, which the file's lines bound, at least two bytes
// each), none where the file's size is not known.
std::size_t helperStudies(unsigned threads, const std::string& file) {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(file, error);
    if (error || threads < 2) {
        return 0;
    }
    const std::uintmax_t parts = std::min<std::uintmax_t>(threads, bytes / 64);
    return parts > 1 ? static_cast<std::size_t>(parts - 1) : 0;
}

// A discharge for the summary, "none" when it does not exist.
std::string dischargeText(double Q) {
    // NaN marks a missing discharge, so the unit is attached only to a real number.
    return std::isnan(Q) ? std::string("none") : printedNumber(Q) + " m3/s";
}

} // namespace

void YieldCommand::addTo(CLI::App& app, int& status) {
    CLI::App* command = app.add_subcommand(
        "yield", "Bedload carried past a section over a gauge's flow record: loads per step, per "
                 "hydrological year and per discharge class, mean annual load and effective "
                 "discharge of every formula");
    addSectionFolder(*command, directory);
    record.addTo(*command, true);
    command->add_option("--out", out, "Folder for the result files (default: DIR)");
    addBeyondSurveyOption(*command, beyondSurvey);
    command->add_flag("--quiet", quiet, "Leave out the summary on standard output");
    section.addTo(*command);
    calibration.addTo(*command, false);
    field.addTo(*command, false, true);
    bootstrap.addTo(*command);
    regional.addTo(*command, false);
    // The regional row's predictions out of fold are those of all the samples: a draw cannot
    // stack it anew.
    command->get_option("--choice-per-draw")->excludes("--regional");
    command->get_option("--samples")->excludes("--calibration");
    command->get_option("--regional")->excludes("--calibration");
    command->footer("Writes yield-steps.csv, yield-years.csv, yield-classes.csv and "
                    "yield-summary.csv once the section, the record and every discharge of it "
                    "have been computed. With --calibration FILE, or --samples FILE (calibrated "
                    "first, as tallorn fit does), the loads of the best calibration or of --use "
                    "alone, named in the column calibration. With --regional FILE the loads of "
                    "the regional model as the formula regional and yield-bands.csv, their "
                    "band; with --samples FILE as well, the regional model (its site's effect "
                    "shrunk from the samples) is one more row of the stack of the calibrations, "
                    "weighed as they are by its predictions of the samples left out. Exit "
                    "status: 0 written, 1 refused "
                    "input or a discharge outside the rating curve (nothing written), 2 a wrong "
                    "command line.");
    command->callback([this, &status] {
        field.acceptUnits = section.acceptUnits;
        const WarningsOnce once;
        status = execute();
    });
}

int YieldCommand::execute() const {
    // With a regional model and samples, the model is one more row of the calibrations' stack.
    const bool calibrated = !calibration.file.empty() || !field.samples.empty();
    checkApplies(options::Command::yield, section, "solved", &calibration, &field, &record,
                 &bootstrap);
    const std::string in = folderOf(directory);
    const std::string target = out.empty() ? in : out;
    try {
        YieldResult result;
        std::size_t distinct = 0;
        std::string calibrationSaid;
        std::optional<BootstrapResult> bands;
        std::string bandsSaid;
        std::string transferSaid;
        std::optional<RegionalBands> regionalBandsFound;
        std::string regionalSaid;
        std::string lawName;
        std::string backboneSlug;
        if (calibrated) {
            // The loads of one calibration, fitted here or read.
            // The fit shares the bootstrap's threads, or the CPUs this process may run on.
            std::optional<RegionalArguments::StackRow> regionalRow;
            if (regional.requested()) {
                regionalRow = regional.stackRow(in, section.studyOptions(), field.samples);
                regionalSaid = regionalRow->said;
            }
            const ChosenCalibration chosen =
                chooseCalibration(in, section, field, calibration, bootstrap.settings().threads,
                                  regionalRow ? &regionalRow->added : nullptr);
            printWarnings(section.warnings());
            printWarnings(chosen.warnings);
            const FlowRecordArguments::Read flows = record.read();
            transferSaid = flows.said;
            const FlowRecord& flowRecord = flows.record;
            result = chosenLoads(in, chosen, flowRecord, record.yieldOptions());
            distinct = result.values;
            calibrationSaid = calibrationLine(chosen);
            printWarnings(measuredRangeWarnings(result));
            if (bootstrap.requested()) {
                bands = bootstrap.run(in, chosen, field, flowRecord, record.yieldOptions(),
                                      flows.transfer ? &*flows.transfer : nullptr);
                bandsSaid = bandsLine(*bands, bootstrap.settings(), bootstrap.threadsByDefault());
                printWarnings(bandWarnings(*bands));
            } else if (calibration.file.empty()) {
                // The fit of the samples ran on threads: how many is said.
                bandsSaid = "Threads of the fit: " + std::to_string(bootstrap.settings().threads) +
                            " (" + usableProcessorsSaid() + ")";
            }
        } else {
            const StudyOptions options = section.studyOptions();
            // The record is read while the study of the section is made and then the studies of
            // the other threads of the capacities, one on each thread (as many as the record's
            // size allows shares); the study's failure, its warnings and the record's failure
            // are thrown and printed in that order, as when one follows the other.
            const unsigned threads = bootstrap.settings().threads;
            std::unique_ptr<SectionStudy> own;
            std::vector<std::unique_ptr<SectionStudy>> made(helperStudies(threads, record.flows));
            std::optional<FlowRecord> read;
            std::exception_ptr readError;
            std::exception_ptr studyError;
            if (threads < 2) {
                own = std::make_unique<SectionStudy>(in, options);
            } else {
                std::promise<void> ownMade;
                const std::shared_future<void> ownReady = ownMade.get_future().share();
                runInParts(std::max<std::size_t>(2, made.size() + 1), [&](std::size_t p) {
                    try {
                        if (p == 0) {
                            read = record.readRecord();
                            return;
                        }
                        if (p == 1) {
                            try {
                                own = std::make_unique<SectionStudy>(in, options);
                            } catch (...) {
                                studyError = std::current_exception();
                            }
                            ownMade.set_value();
                        } else {
                            ownReady.wait();
                        }
                        if (own != nullptr && p - 1 < made.size()) {
                            made[p - 1] =
                                std::make_unique<SectionStudy>(own->inputs(), own->options());
                        }
                    } catch (...) {
                        if (p == 0) {
                            readError = std::current_exception();
                        } // a study that fails here is made again, and fails, where it is needed
                    }
                });
            }
            if (studyError) {
                std::rethrow_exception(studyError);
            }
            SectionStudy& study = *own;
            printWarnings(study.inputs().warnings);
            printWarnings(section.warnings());
            section.checkUnits(study.flowData());
            printWarnings(section.curveWarnings(options, study.flowData()));
            if (threads < 2) {
                read = record.readRecord();
            }
            if (readError) {
                std::rethrow_exception(readError);
            }
            FlowRecordArguments::Read flows = record.read(std::move(*read));
            transferSaid = flows.said;
            FlowRecord flowRecord = std::move(flows.record);
            // The distinct discharges shared out over the CPUs this process may run on: the
            // numbers do not depend on the threads.
            RecordCapacities capacities = capacitiesOverRecord(study, flowRecord, threads, made);
            distinct = capacities.values;
            // The formulas' summaries over the same CPUs.
            YieldOptions yieldOptions = record.yieldOptions();
            yieldOptions.threads = bootstrap.settings().threads;
            if (regional.requested()) {
                // The regional model joins the formulas, its band drawn over the record.
                const SectionRegional atSection = regional.section(study, field.samples);
                const RegionalRecord over = regionalOverRecord(
                    atSection, flowRecord, capacities.valueOfStep, capacities.values);
                capacities.formulas.push_back(over.capacities);
                const std::size_t index = capacities.formulas.size() - 1;
                result = computeYield(std::move(flowRecord), std::move(capacities), yieldOptions);
                regionalBandsFound =
                    regionalBands(atSection, result, index, over, regional.draws, regional.seed);
                regionalSaid = regionalLine(atSection, regional.model);
                const LoadBand& mean = regionalBandsFound->bands.front();
                regionalSaid +=
                    "\nRegional mean annual load, " + std::to_string(regionalBandsFound->draws) +
                    " draws of the river's effect and the coefficients (seed " +
                    std::to_string(regional.seed) + "): p05 " + printedNumber(mean.p05) + ", p50 " +
                    printedNumber(mean.p50) + ", p95 " + printedNumber(mean.p95) + " t/yr";
                if (regionalBandsFound->shareOutsideRange > 0.0) {
                    regionalSaid += "; " +
                                    printedNumber(100.0 * regionalBandsFound->shareOutsideRange) +
                                    " % of it at discharges outside the model's ranges "
                                    "(extrapolated)";
                }
                lawName = study.resistanceLaw().name();
                backboneSlug = atSection.model().backbone;
            } else {
                result = computeYield(std::move(flowRecord), std::move(capacities), yieldOptions);
            }
        }
        printWarnings(result.warnings);
        sayBeyondSurvey(result, beyondSurvey);
        makeFolder(target);
        std::vector<std::string> written;
        std::vector<std::string> texts;
        for (YieldTable& table : yieldTables(result)) {
            written.push_back(pathIn(target, table.name));
            texts.push_back(std::move(table.text));
        }
        if (bands) {
            written.push_back(pathIn(target, "yield-bands.csv"));
            texts.push_back(bandsTable(*bands).text());
        }
        if (regionalBandsFound) {
            written.push_back(pathIn(target, "yield-bands.csv"));
            texts.push_back(regionalBandsTable(*regionalBandsFound, lawName, backboneSlug).text());
        }
        // The files side by side, one a thread (most of a file's time is the kernel's, writing
        // and putting it in place of the last one); a failure is that of the first file in order.
        runInParts(written.size(), [&](std::size_t i) { writeTextFile(written[i], texts[i]); });

        if (quiet) {
            return exitOk;
        }
        const FlowRecord& flows = result.record;
        const FlowStep& last = flows.steps.back();
        std::cout << "Flow record " << flows.fileName << " (" << flows.column
                  << "): " << formatDate(flows.steps.front().start) << " to "
                  << formatDate(last.start) << ", " << flows.steps.size() << " steps, " << distinct
                  << " distinct discharges\n";
        if (!transferSaid.empty()) {
            std::cout << transferSaid << '\n';
        }
        std::cout << "Gaps: " << flows.gapValues << " values that are not a number, "
                  << flows.missingDates << " missing dates; "
                  << printedNumber(static_cast<double>(result.dataSeconds) / secondsPerDayReal)
                  << " days with data, " << result.completeYears << " complete hydrological years\n"
                  << "Mean annual load "
                  << (result.meanAnnualBasis == MeanAnnualBasis::completeYears
                          ? "from the complete hydrological years"
                          : "scaled from the record's rate to 365.2425 days")
                  << ":\n";
        if (!calibrationSaid.empty()) {
            std::cout << calibrationSaid << '\n';
        }
        if (!bandsSaid.empty()) {
            std::cout << bandsSaid << '\n';
        }
        if (!regionalSaid.empty()) {
            std::cout << regionalSaid << '\n';
        }
        for (const FormulaSummary& s : result.summaries) {
            std::cout << "  " << s.slug << ": ";
            if (s.surface || s.sampled) {
                std::cout << (s.surface           ? "surface "
                              : s.slug == "stack" ? "the stack of the calibrations "
                                                  : "the samples' rating ")
                          << printedNumber(s.bare.meanAnnual) << " t/yr";
            } else {
                std::cout << "bare bed " << printedNumber(s.bare.meanAnnual)
                          << " t/yr, armoured bed " << printedNumber(s.armour.meanAnnual)
                          << " t/yr";
            }
            const char* bed = s.surface || s.sampled ? "" : " (bare bed)";
            std::cout << "; effective discharge " << dischargeText(s.bare.effectiveDischarge)
                      << ", half the load at or below " << dischargeText(s.bare.halfLoadDischarge)
                      << bed << "; threshold " << dischargeText(s.thresholdDischarge);
            // A load that rests on the walls drawn above the survey is said beside it.
            if (s.bare.shareBeyondSurvey > 0.0) {
                std::cout << "; " << printedNumber(100.0 * s.bare.shareBeyondSurvey) << " % of the "
                          << (s.surface ? "" : "bare-bed ")
                          << "load above the survey's top discharge";
            }
            for (const auto& [share, what] : {std::pair{s.bare.shareAboveSampled, "sampled"},
                                              std::pair{s.bare.shareAboveGauged, "gauged"}}) {
                if (!std::isnan(share)) {
                    std::cout << "; " << printedNumber(100.0 * share) << " % above the largest "
                              << what << " discharge";
                }
            }
            std::cout << '\n';
        }
        std::cout << "Written:";
        for (std::size_t i = 0; i < written.size(); ++i) {
            std::cout << (i == 0 ? " " : ", ") << written[i];
        }
        std::cout << '\n';
        return exitOk;
    } catch (const Failure& failure) {
        printError(in + ": " + failure.message());
        return exitRefused;
    }
}

} // namespace tallorn::cli
