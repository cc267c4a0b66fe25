/*
 * Adds the yield subcommand and runs it: the bedload carried past a section over a gauge's flow
 * record, written as result tables with a summary on the console. addTo binds and checks the
 * options, and its callback runs execute once the command line is parsed. execute goes from the
 * section study to the flow record, then to the capacities of each formula at the record's
 * discharges, and from these to the loads and their tables. Files are written after all of that
 * has succeeded; a Failure is printed and gives exitRefused.
 */
#include "cli/yield_command.hpp"

#include "flowrecord/flow_record.hpp"
#include "output/csv_table.hpp"
#include "study/record_capacities.hpp"
#include "util/error.hpp"
#include "util/files.hpp"
#include "util/number_text.hpp"
#include "yield/yield.hpp"

#include <cmath>
#include <iostream>
#include <vector>

namespace tallorn::cli {

namespace {

// Turns the seconds with data into days for the summary: 31536000 s prints as 365 days.
constexpr double secondsPerDay = 86400.0;

// A discharge for the summary, "none" when it does not exist.
std::string dischargeText(double Q) {
    // NaN marks a discharge that does not exist, so it has to be caught before the number is
    // formatted.
    return std::isnan(Q) ? std::string("none") : printedNumber(Q) + " m3/s";
}

} // namespace

void YieldCommand::addTo(CLI::App& app, int& status) {
    CLI::App* command = app.add_subcommand(
        "yield", "Bedload carried past a section over a gauge's flow record: loads per step, per "
                 "hydrological year and per discharge class, mean annual load and effective "
                 "discharge of every formula");
    command->add_option("DIR", directory,
                        "Folder with flowData.dat, crosssection1.dat and crosssection2.dat "
                        "(default: the working folder)");
    command
        ->add_option("--flows", flows,
                     "Flow record of the gauge: a header line, then a date (and time) and the "
                     "discharges on each line")
        ->required();
    // The check runs on a given value only, so units stays empty without the option, and execute
    // then takes the unit from the column name.
    command
        ->add_option("--units", units,
                     "Unit of the discharge column (default: read from its header name)")
        ->check(CLI::IsMember({"m3/s", "cfs"}));
    command->add_option("--column", column,
                        "Header name of the discharge column (default: the second column)");
    command
        ->add_option("--year-start", yearStart,
                     "Month (1 to 12) on whose 1st the hydrological year starts")
        ->check(CLI::Range(1u, 12u));
    // Zero classes would leave no width to divide the discharge range into, so the count must be
    // positive.
    command->add_option("--classes", classes, "Discharge classes of equal width")
        ->check(CLI::PositiveNumber);
    command
        ->add_option("--porosity", porosity,
                     "Porosity of the deposited bed, to turn the solid volume into bulk")
        ->check(CLI::Validator(
            [](std::string& text) {
                // A validator answers with an empty string to accept the value and with the
                // message to refuse it.
                double p = 0.0;
                // Written as a negated range so that NaN, which fails every comparison, is refused
                // too. The upper bound is open because bulk volume is solid volume over 1 - p: at
                // p = 0.3, 1 m3 of solid fills about 1.43 m3, and at p = 1 the division would be
                // by zero.
                if (!CLI::detail::lexical_cast(text, p) || !(p >= 0.0 && p < 1.0)) {
                    return std::string("the porosity must be at least 0 and less than 1");
                }
                return std::string();
            },
            "0<=P<1"));
    command->add_option("--out", out, "Folder for the result files (default: DIR)");
    section.addTo(*command);
    command->footer("Writes yield-steps.csv, yield-years.csv, yield-classes.csv and "
                    "yield-summary.csv once the section, the record and every discharge of it "
                    "have been computed. Exit status: 0 written, 1 refused input or a discharge "
                    "outside the rating curve (nothing written), 2 a wrong command line.");
    // Keeps this object and status by reference, so both must still exist when the command line is
    // parsed.
    command->callback([this, &status] { status = execute(); });
}

int YieldCommand::execute() const {
    const StudyOptions options = section.studyOptions();
    const std::string in = folderOf(directory);
    const std::string target = out.empty() ? in : out;
    try {
        SectionStudy study(in, options);
        // Printed before the record is read, so the warnings on the section appear even if the
        // record is then refused.
        printWarnings(study.inputs().warnings);

        FlowRecordOptions recordOptions;
        // The option check lets only "m3/s" and "cfs" through, so the last branch stands for an
        // empty text, that is, no --units.
        recordOptions.unit = units == "m3/s"  ? DischargeUnit::cubicMetresPerSecond
                             : units == "cfs" ? DischargeUnit::cubicFeetPerSecond
                                              : DischargeUnit::fromColumnName;
        recordOptions.column = column;
        const FlowRecord record = readFlowRecordFile(flows, recordOptions);

        // Takes the study and the record together, so both must have been read; the loads below
        // combine these capacities with the same record.
        const std::vector<FormulaCapacities> formulas = capacitiesOverRecord(study, record);

        YieldOptions yieldOptions;
        yieldOptions.yearStartMonth = yearStart;
        yieldOptions.classes = classes;
        yieldOptions.porosity = porosity;
        const YieldResult result = computeYield(record, formulas, yieldOptions);
        const auto tables = yieldTables(result);

        // The tables are already complete as text here, so a refusal in the steps above neither
        // creates the folder nor touches earlier results.
        makeFolder(target);
        std::vector<std::string> written;
        for (const auto& [name, text] : tables) {
            written.push_back(pathIn(target, name));
            writeTextFile(written.back(), text);
        }

        // The summary relies on a record with at least one step, since back and front are
        // undefined on an empty one. The period printed ends with the start date of the last step,
        // not with its end.
        const FlowStep& last = record.steps.back();
        std::cout << "Flow record " << record.fileName << " (" << record.column
                  << "): " << formatDate(record.steps.front().start) << " to "
                  << formatDate(last.start) << ", " << record.steps.size() << " steps, "
                  << distinctDischarges(record) << " distinct discharges\n"
                  << "Gaps: " << record.gapValues << " values that are not a number, "
                  << record.missingDates << " missing dates; "
                  << printedNumber(static_cast<double>(result.dataSeconds) / secondsPerDay)
                  << " days with data, " << result.completeYears << " complete hydrological years\n"
                  << "Mean annual load "
                  << (result.meanAnnualBasis == MeanAnnualBasis::completeYears
                          ? "from the complete hydrological years"
                          : "scaled from the record's rate to 365.2425 days")
                  << ":\n";
        for (const FormulaSummary& s : result.summaries) {
            // Both beds show their mean annual load, but the effective and half-load discharges
            // are those of the bare bed.
            std::cout << "  " << s.slug << ": bare bed " << printedNumber(s.bare.meanAnnual)
                      << " t/yr, armoured bed " << printedNumber(s.armour.meanAnnual)
                      << " t/yr; effective discharge " << dischargeText(s.bare.effectiveDischarge)
                      << ", half the load at or below " << dischargeText(s.bare.halfLoadDischarge)
                      << " (bare bed); threshold " << dischargeText(s.thresholdDischarge) << '\n';
        }
        std::cout << "Written:";
        for (std::size_t i = 0; i < written.size(); ++i) {
            std::cout << (i == 0 ? " " : ", ") << written[i];
        }
        std::cout << '\n';
        return exitOk;
    } catch (const Failure& failure) {
        printError(failure.message());
        return exitRefused;
    }
}

} // namespace tallorn::cli
