#include "apps/tallorn/report_command.hpp"

#include "analysis/yield/calibrated_loads.hpp"
#include "analysis/yield/record_capacities.hpp"
#include "analysis/yield/yield.hpp"
#include "analysis/yield/yield_messages.hpp"
#include "io/records/flow_record.hpp"
#include "io/tables/csv_table.hpp"
#include "report/flow_figures.hpp"
#include "report/page.hpp"
#include "report/record.hpp"
#include "report/regional_section.hpp"
#include "util/error.hpp"
#include "util/files.hpp"

#include <filesystem>
#include <iostream>

// Field data.
#include "analysis/calibration/fit.hpp"
#include "io/field/measurements.hpp"
#include "report/calibration_figures.hpp"
#include "report/field_figures.hpp"

#include <utility>
#include <vector>

namespace tallorn::cli {

void ReportCommand::addTo(CLI::App& app, int& status) {
    CLI::App* command = app.add_subcommand(
        "report", "Write one self-contained XHTML page of a run: the section, the rating curve, "
                  "the transport of every formula, the hydraulics and the threshold discharges");
    addSectionFolder(*command, directory);
    command->add_option("--out", out, "The page to write (default: DIR/report.html)");
    addLookupOption(*command, lookup);
    section.addTo(*command);

    // The loads over a gauge's flow record.
    record.addTo(*command, false);
    addBeyondSurveyOption(*command, beyondSurvey);

    field.addTo(*command, false, true);
    calibration.addTo(*command, false);
    command->get_option("--samples")->excludes("--calibration");
    bootstrap.addTo(*command);
    command->get_option("--bootstrap")->needs(command->get_option("--flows"));
    regional.addTo(*command, false);
    // The regional row's predictions out of fold are those of all the samples: a draw cannot
    // stack it anew.
    command->get_option("--choice-per-draw")->excludes("--regional");
    command->get_option("--regional")->excludes("--calibration");
    command->callback([this, &status] {
        field.acceptUnits = section.acceptUnits;
        const WarningsOnce once;
        status = execute();
    });
}

int ReportCommand::execute() const {
    checkApplies(options::Command::report, section, lookup, &calibration, &field, &record,
                 &bootstrap);
    const StudyOptions published =
        calibration.file.empty() ? section.studyOptions() : StudyOptions{};
    StudyOptions options = published;
    options.lookup = lookupOf(lookup);
    checkLookup(lookup, options);
    const std::string in = folderOf(directory);
    const std::string path = out.empty() ? pathIn(in, "report.html") : out;
    try {
        // The calibration of the loads: read, or fitted to the samples with the flows.
        std::optional<ChosenCalibration> chosen;
        // With a regional model and samples, the model is one more row of the calibrations'
        // stack.
        if (!calibration.file.empty() || (!field.samples.empty() && !record.flows.empty())) {
            std::optional<RegionalArguments::StackRow> regionalRow;
            if (regional.requested()) {
                regionalRow = regional.stackRow(in, section.studyOptions(), field.samples);
            }
            chosen =
                chooseCalibration(in, section, field, calibration, bootstrap.settings().threads,
                                  regionalRow ? &regionalRow->added : nullptr);
            printWarnings(chosen->warnings);
            std::cout << calibrationLine(*chosen) << std::endl;
            // A row read from a file runs on the page as well, but for the power law, which has
            // no formula on the section.
            if (!calibration.file.empty() && chosen->row.method != CalibrationMethod::power &&
                chosen->stack.empty()) {
                options = calibratedOptions(chosen->row, chosen->base);
            }
        }
        SectionStudy study(in, options);
        section.checkUnits(study.flowData());
        report::RunRecord run = report::computeRun(study, in);
        if (chosen) {
            // The page names the calibration its loads (and its run, from a file) rest on.
            run.banners.push_back(calibrationLine(*chosen) + ".");
        }
        // The regional model at the run's discharges, and over the record below.
        std::optional<SectionRegional> atSection;
        if (regional.requested()) {
            atSection.emplace(regional.section(study, field.samples));
            const std::vector<RegionalCapacity> capacities =
                regionalCapacities(*atSection, run.hydraulics);
            printWarnings({regionalRangeWarning(capacities, "marked on the page")});
            const std::string said = regionalLine(*atSection, regional.model);
            std::cout << said << std::endl;
            run.extraSections.push_back(
                report::regionalSection(capacities, atSection->site(), said));
        }
        printWarnings(run.warnings);
        printWarnings(section.warnings());
        if (calibration.file.empty()) {
            printWarnings(section.curveWarnings(options, study.flowData()));
        }

        // The loads over a gauge's flow record: of the calibration, or of every formula.
        if (!record.flows.empty()) {
            FlowRecordArguments::Read flows = record.read();
            FlowRecord flowRecord = std::move(flows.record);
            if (!flows.said.empty()) {
                // The loads rest on a record moved from another gauge: said on the page too.
                std::cout << flows.said << std::endl;
                run.banners.push_back(flows.said + ".");
            }
            YieldResult loads;
            std::optional<BootstrapResult> bands;
            if (chosen) {
                loads = chosenLoads(in, *chosen, flowRecord, record.yieldOptions());
                printWarnings(measuredRangeWarnings(loads));
                // What the rows the loads rest on deserve (printed above) stands on the page
                // beside the calibration it names.
                const SectionStudy rows(in, roughnessOptions(chosen->row, chosen->base));
                for (const std::string& w :
                     calibrationWarnings(rows, *chosen, flowRecord, record.yieldOptions())) {
                    run.banners.push_back("Warning: " + w + ".");
                }
                if (bootstrap.requested()) {
                    bands = bootstrap.run(in, *chosen, field, flowRecord, record.yieldOptions(),
                                          flows.transfer ? &*flows.transfer : nullptr);
                    std::cout << bandsLine(*bands, bootstrap.settings(),
                                           bootstrap.threadsByDefault())
                              << std::endl;
                }
            } else {
                // The loads over a record always rest on the solved water surface.
                StudyOptions solved = options;
                solved.lookup = Lookup::solved;
                const std::unique_ptr<SectionStudy> solvedStudy =
                    options.lookup == Lookup::solved
                        ? nullptr
                        : std::make_unique<SectionStudy>(study.inputs(), solved);
                RecordCapacities capacities =
                    capacitiesOverRecord(solvedStudy ? *solvedStudy : study, flowRecord);
                if (atSection) {
                    capacities.formulas.push_back(regionalOverRecord(*atSection, flowRecord,
                                                                     capacities.valueOfStep,
                                                                     capacities.values)
                                                      .capacities);
                }
                loads = computeYield(std::move(flowRecord), std::move(capacities),
                                     record.yieldOptions());
            }
            printWarnings(loads.warnings);
            const std::string beyond = sayBeyondSurvey(loads, beyondSurvey);
            report::addFlowRecord(run, loads, beyond, study, bands ? &*bands : nullptr);
        }

        // Field data.
        for (report::PageSection& field : fieldData(in, published)) {
            run.extraSections.push_back(std::move(field));
        }
        if (const std::string folder = std::filesystem::path(path).parent_path().string();
            !folder.empty()) {
            makeFolder(folder);
        }
        writeTextFile(path, report::renderReport(run));
        std::cout << "Report written to " << path << std::endl;
        if (!run.stopReason.empty()) {
            printError(in + ": " + run.stopReason);
            return exitRefused;
        }
        return exitOk;
    } catch (const Failure& failure) {
        printError(in + ": " + failure.message());
        return exitRefused;
    }
}

// Field data: the gaugings and samples against the fitted laws, as `tallorn fit` computes them.

std::vector<report::PageSection> ReportCommand::fieldData(const std::string& in,
                                                          const StudyOptions& options) const {
    std::vector<report::PageSection> sections;
    if (field.gaugings.empty()) {
        return sections;
    }
    // A study of its own, built from the folder under the options passed in, so the fit does not
    // touch the study behind the page.
    calibration::SectionFit study(in, options);
    const calibration::FieldData measured = field.read();
    const calibration::FitResult fit = study.fit(measured);
    printWarnings(fit.warnings);
    sections.push_back(report::fieldDataSection(fit, measured));
    // The calibrations drawn under the law of this run, on the section as the fit rated it.
    const std::string law = options.resistance == Resistance::vpe ? "vpe" : "constant";
    // The law returned may differ from the one asked for, which the comparison of names below
    // turns into a note. A null pointer means there is nothing to draw, and the calibration
    // section is left out.
    if (const calibration::LawFit* drawn = report::drawnLaw(fit, law)) {
        const SectionStudy lawStudy(in, report::lawOptions(options, *drawn));
        report::CalibrationView view = report::calibrationView(fit, *drawn, lawStudy);
        if (drawn->name != law) {
            view.lawNote = " (the law of this run, " + law + ", could not be evaluated)";
        }
        sections.push_back(report::calibrationSection(fit, view));
    }
    return sections;
}

} // namespace tallorn::cli
