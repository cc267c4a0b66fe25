/*
 * Turns the text or number of an option into the value the analysis computes with, or throws
 * Refused carrying the option's Name and a reason. Text for whole and real numbers goes through
 * two strict parsers, then a range test. Options that also arrive as numbers have a second
 * overload with the same range, and both overloads build their reason with one shared helper, so
 * the wording agrees. The two check functions at the end return nothing: they compare options
 * already read with each other and throw at the first combination that does not apply, so the
 * order of their tests decides which option a user is told about. Nothing here keeps state between
 * calls.
 */
#include "analysis/options/options.hpp"

#include "core/transport/registry.hpp"
#include "core/value_ranges.hpp"
#include "util/line_reader.hpp"
#include "util/number_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace tallorn::options {

namespace {

// The whole of `text` as a whole number of 64 bits, or nothing.
std::optional<std::uint64_t> wholeNumber(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no leading blanks and takes no plus sign, nor a minus for an unsigned type,
    // so " 5", "+5" and "-5" all fail here. Leading zeros pass: "007" reads as 7.
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    // The end pointer must reach the end of the text, or "12abc" would read as 12. A number beyond
    // 64 bits sets ec and is refused rather than wrapped.
    if (text.empty() || read.ec != std::errc() || read.ptr != end) {
        return std::nullopt;
    }
    return value;
}

// The whole of `text` as a finite double, or nothing.
std::optional<double> realNumber(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan" as doubles. The isfinite test turns them away, so the
    // callers' range tests on text never meet either.
    if (text.empty() || read.ec != std::errc() || read.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A number given by the module, as its messages show it.
std::string shown(double value) {
    return std::isnan(value) ? std::string("nan") : printedNumber(value);
}

// An option and its value as a refusal names them for `reader`: "--samples FILE" or "samples".
std::string give(const Name& name, Reader reader, const char* value) {
    // The value appears only for the command: samplesName with "FILE" gives "--samples FILE" there
    // and plain "samples" for the module.
    return reader == Reader::command ? std::string(name.flag) + " " + value
                                     : std::string(name.argument);
}

// The value comes in already formatted, in quotes from the text overload and as a bare number from
// the numeric one. The same holds for the other reason helpers below.
std::string stricklerReason(const std::string& value) {
    return "the main-channel Strickler coefficient must lie " +
           rangeText(stricklerRange, "m^(1/3)/s") + ", not " + value +
           " (a Manning's n is k = 1/n)";
}

std::string yearStartReason(const std::string& value) {
    return "the hydrological year starts on the 1st of a month, 1 to 12, not " + value;
}

std::string classesReason(const std::string& value) {
    return "the discharge classes must be a whole number from 1, not " + value;
}

std::string porosityReason(const std::string& value) {
    return "the porosity must be at least 0 and less than 1, not " + value;
}

std::string d84Reason(const std::string& value) {
    return "D84 must be a positive grain diameter in mm, not " + value;
}

std::string threadsReason(const std::string& value) {
    return "the threads must be a whole number from 1, not " + value;
}

} // namespace

const char* nameFor(const Name& name, Reader reader) {
    return reader == Reader::command ? name.flag : name.argument;
}

// Refusal is by exception, so the reference returned always refers to a formula that was found.
const FormulaInfo& formulaOf(std::string_view text) {
    if (const FormulaInfo* f = findFormulaByName(std::string(text))) {
        return *f;
    }
    throw Refused(formulaName, inQuotes(text) + " names no formula; use " + slugChoices());
}

// The words are compared exactly, so "VPE" is refused. The other keyword readers below compare the
// same way.
Resistance resistanceOf(std::string_view text) {
    if (text == "constant") {
        return Resistance::constant;
    }
    if (text == "vpe") {
        return Resistance::vpe;
    }
    throw Refused(resistanceName, inQuotes(text) +
                                      " is no law of resistance; use constant (one Strickler "
                                      "coefficient) or vpe (the variable-power equation)");
}

Lookup lookupOf(std::string_view text) {
    if (text == "solved") {
        return Lookup::solved;
    }
    if (text == "release") {
        return Lookup::release;
    }
    throw Refused(lookupName, inQuotes(text) + " is no look-up; use solved or release");
}

BeyondSurvey beyondSurveyOf(std::string_view text) {
    if (text == "warn") {
        return BeyondSurvey::warn;
    }
    if (text == "refuse") {
        return BeyondSurvey::refuse;
    }
    throw Refused(beyondSurveyName, inQuotes(text) +
                                        " says nothing of discharges above the survey's top "
                                        "discharge; use warn or refuse");
}

// Empty text is a valid answer here and means that the unit is read from the column's header. It
// is tested first so that it does not fall through to the refusal.
DischargeUnit dischargeUnitOf(std::string_view text) {
    if (text.empty()) {
        return DischargeUnit::fromColumnName;
    }
    if (text == "m3/s") {
        return DischargeUnit::cubicMetresPerSecond;
    }
    if (text == "cfs") {
        return DischargeUnit::cubicFeetPerSecond;
    }
    if (text == "l/s") {
        return DischargeUnit::litresPerSecond;
    }
    throw Refused(unitsName, inQuotes(text) + " is no unit of discharge; use m3/s, cfs or l/s");
}

std::string recordFormatOf(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // The name is returned by value, so the caller's copy does not depend on the lifetime of the
    // list. The refusal lists its choices through recordFormatNames().
    for (const std::string& name : recordFormatNameList()) {
        if (text == name) {
            return name;
        }
    }
    throw Refused(formatName,
                  inQuotes(text) + " is no format of a flow record; use " + recordFormatNames());
}

DataCodePolicy dataCodesOf(std::string_view text) {
    if (text == "ignore") {
        return DataCodePolicy::ignore;
    }
    if (text == "warn") {
        return DataCodePolicy::warn;
    }
    if (text == "refuse-provisional") {
        return DataCodePolicy::refuseProvisional;
    }
    throw Refused(codesName, inQuotes(text) +
                                 " says nothing of the data codes; use ignore, warn or "
                                 "refuse-provisional");
}

std::int64_t maxStepOf(std::string_view text) {
    // The condition tests whether a value was parsed, not whether it is nonzero. The range of the
    // time is therefore left to parseHoursOrDays.
    if (const std::optional<std::int64_t> seconds = parseHoursOrDays(text)) {
        return *seconds;
    }
    throw Refused(maxStepName, "the longest time a value stands for must be a positive number of "
                               "hours or days with h or d (6h, 1d, 1.5d), not " +
                                   inQuotes(text));
}

unsigned yearStartOf(std::string_view text) {
    const std::optional<std::uint64_t> month = wholeNumber(text);
    // The test for an absent value must come first, since the comparisons after it dereference the
    // optional. The other text overloads follow the same order.
    if (!month || *month < 1 || *month > 12) {
        throw Refused(yearStartName, yearStartReason(inQuotes(text)));
    }
    return static_cast<unsigned>(*month);
}

// Taking a signed number lets a negative month arrive as it was given, so -1 is refused with "-1"
// in the message instead of as a huge unsigned value.
unsigned yearStartOf(std::int64_t month) {
    if (month < 1 || month > 12) {
        throw Refused(yearStartName, yearStartReason(std::to_string(month)));
    }
    return static_cast<unsigned>(month);
}

std::size_t classesOf(std::string_view text) {
    const std::optional<std::uint64_t> classes = wholeNumber(text);
    if (!classes || *classes < 1) {
        throw Refused(classesName, classesReason(inQuotes(text)));
    }
    return static_cast<std::size_t>(*classes);
}

std::size_t classesOf(std::int64_t classes) {
    // The lower bound also protects the cast below, which would turn a negative count into a very
    // large one.
    if (classes < 1) {
        throw Refused(classesName, classesReason(std::to_string(classes)));
    }
    return static_cast<std::size_t>(classes);
}

double porosityOf(std::string_view text) {
    const std::optional<double> p = realNumber(text);
    if (!p || !(*p >= 0.0 && *p < 1.0)) {
        throw Refused(porosityName, porosityReason(inQuotes(text)));
    }
    return *p;
}

double porosityOf(double porosity) {
    // Written as the negation of the accepted range so that NaN is refused: both comparisons are
    // false for it, and the negation makes the condition true. Testing for "below 0 or at least 1"
    // would let it through.
    if (!(porosity >= 0.0 && porosity < 1.0)) {
        throw Refused(porosityName, porosityReason(shown(porosity)));
    }
    return porosity;
}

double kMainOf(std::string_view text) {
    const std::optional<double> k = realNumber(text);
    if (!k || !stricklerRange.holds(*k)) {
        throw Refused(kMainName, stricklerReason(inQuotes(text)));
    }
    return *k;
}

double kMainOf(double k) {
    if (!stricklerRange.holds(k)) {
        throw Refused(kMainName, stricklerReason(shown(k)));
    }
    return k;
}

double d84Of(std::string_view text) {
    const std::optional<double> d = realNumber(text);
    if (!d || !(*d > 0.0)) {
        throw Refused(d84Name, d84Reason(inQuotes(text)));
    }
    return *d;
}

double d84Of(double millimetres) {
    // Positive infinity passes the first test, so it needs the second. The text overload needs no
    // such test because realNumber has already refused it.
    if (!(millimetres > 0.0) || !std::isfinite(millimetres)) {
        throw Refused(d84Name, d84Reason(shown(millimetres)));
    }
    return millimetres;
}

std::size_t drawsOf(std::string_view text) {
    const std::optional<std::uint64_t> draws = wholeNumber(text);
    // The upper bound comes from mostBootstrapDraws, and the message prints the same constant, so
    // a change to it reaches both.
    if (!draws || *draws < 1 || *draws > mostBootstrapDraws) {
        throw Refused(bootstrapName, "the draws of a bootstrap must be a whole number from 1 to " +
                                         std::to_string(mostBootstrapDraws) + ", not " +
                                         inQuotes(text));
    }
    return static_cast<std::size_t>(*draws);
}

std::uint64_t seedOf(std::string_view text, const Name& name) {
    // Seed 0 is accepted, because the condition asks whether the optional holds a value. The
    // caller passes the Name, so seeds of different options share this reader and are still
    // refused under their own names.
    if (const std::optional<std::uint64_t> seed = wholeNumber(text)) {
        return *seed;
    }
    throw Refused(name, "the seed must be a whole number from 0 to " +
                            std::to_string(std::numeric_limits<std::uint64_t>::max()) +
                            " (64 bits), not " + inQuotes(text));
}

CalibrationUse useOf(std::string_view text) {
    CalibrationUse use;
    // The untouched default is Choice::unnamed, which leaves the choice of the row to the chooser.
    if (text.empty()) {
        return use;
    }
    if (text == calibrationMethodName(CalibrationMethod::stack)) {
        use.choice = CalibrationUse::Choice::stack;
    } else if (text == calibrationMethodName(CalibrationMethod::best)) {
        use.choice = CalibrationUse::Choice::best;
    } else {
        // Any other text is kept as a row name without a check, so "vpe/mpm/factor+scale" and a
        // misspelt "bset" both pass here. Whether the row exists is settled against the
        // calibration's rows.
        use.choice = CalibrationUse::Choice::row;
        use.row = std::string(text);
    }
    return use;
}

std::size_t regionalDrawsOf(std::string_view text) {
    const std::optional<std::uint64_t> draws = wholeNumber(text);
    // The limits 10 and 1000000 are also written out in the message below and in the header's
    // comment, so all three must change together.
    if (!draws || *draws < 10 || *draws > 1000000) {
        throw Refused(regionalDrawsName,
                      "the draws of the regional model's band must be a whole number from 10 to "
                      "1000000, not " +
                          inQuotes(text));
    }
    return static_cast<std::size_t>(*draws);
}

unsigned threadsOf(std::string_view text) {
    const std::optional<std::uint64_t> threads = wholeNumber(text);
    // The upper bound keeps the cast below from wrapping: with a 32-bit unsigned, 4294967297 would
    // otherwise become 1 thread.
    if (!threads || *threads < 1 || *threads > std::numeric_limits<unsigned>::max()) {
        throw Refused(threadsName, threadsReason(inQuotes(text)));
    }
    return static_cast<unsigned>(*threads);
}

unsigned threadsOf(std::int64_t threads) {
    if (threads < 1 || threads > std::numeric_limits<unsigned>::max()) {
        throw Refused(threadsName, threadsReason(std::to_string(threads)));
    }
    return static_cast<unsigned>(threads);
}

TransferRequest transferOf(std::string_view text) {
    // Only TransferArgumentError is translated into a refusal of this option. Any other exception
    // passes through unchanged.
    try {
        return parseTransfer(std::string(text));
    } catch (const TransferArgumentError& wrong) {
        throw Refused(transferName, wrong.what());
    }
}

void checkFormula(const FormulaInfo& formula, bool grainSizes, Lookup lookup, Reader reader) {
    // The two conditions below concern formulas of the bed surface only. A formula with other beds
    // is accepted with or without a curve and with either look-up.
    if (formula.beds != Beds::surface) {
        return;
    }
    // The curve is tested before the look-up, so a surface formula with neither a curve nor the
    // solved look-up is refused for the missing curve first.
    if (!grainSizes) {
        throw Refused(formulaName, std::string(formula.slug) +
                                       " reads a surface grain-size curve: give it with " +
                                       give(grainSizesName, reader, "FILE"));
    }
    if (lookup == Lookup::release) {
        throw Refused(lookupName,
                      std::string("the release look-up's result files have two beds "
                                  "(bare and armoured); ") +
                          formula.slug + " computes the surface: use " +
                          (reader == Reader::command ? "--lookup solved" : "lookup=\"solved\""));
    }
}

void checkApplies(Command command, const Given& given, Reader reader) {
    const auto name = [reader](const Name& n) { return std::string(nameFor(n, reader)); };
    if (given.calibration) {
        // The row gives the roughness and the formula.
        for (const auto& [isGiven, other] :
             {std::pair{given.formula, formulaName}, std::pair{given.kMain, kMainName},
              std::pair{given.vpe, resistanceName}, std::pair{given.d84, d84Name},
              std::pair{given.grainSizes, grainSizesName}}) {
            if (isGiven) {
                throw Refused(other, "the row of " + name(calibrationName) +
                                         " gives the roughness and the formula: it cannot be "
                                         "given with it");
            }
        }
        // The two conditional pieces complement each other, so the text ends in "--lookup release"
        // for the command and lookup="release" for the module.
        if (given.releaseLookup) {
            throw Refused(calibrationName,
                          "a calibration runs on the solved water surface, as tallorn fit fitted "
                          "it: it cannot be given with " +
                              name(lookupName) + (reader == Reader::command ? " release" : "") +
                              (reader == Reader::module ? "=\"release\"" : ""));
        }
        // Past this block a calibration and samples are never both given. The tests below rely on
        // that when they ask for samples alone.
        if (given.samples) {
            throw Refused(samplesName, "the loads rest on the calibration read or on the one "
                                       "fitted to the samples: " +
                                           name(samplesName) + " and " + name(calibrationName) +
                                           " exclude each other");
        }
    }
    if (given.use && !given.calibration && !given.samples) {
        throw Refused(useName, "names a row of " + give(calibrationName, reader, "FILE") +
                                   " (or of the calibration of " +
                                   give(samplesName, reader, "FILE") + "): give one");
    }
    // Gaugings alone are enough to let the samples of a report through here, so a report may reach
    // the later tests with samples and no flow record.
    if (command == Command::report && given.samples && !given.gaugings && !given.flows) {
        throw Refused(samplesName, "without " + name(gaugingsName) +
                                       " the samples are calibrated for the loads over " +
                                       give(flowsName, reader, "FILE") + ": give one");
    }
    // This catches the report with samples, gaugings and a named row but no flows, which the test
    // before lets pass. A row named from a calibration file is not refused here.
    if (command == Command::report && given.use && !given.calibration && !given.flows) {
        // The page shows the samples against the formulas; only the loads over a record rest
        // on one calibration of them.
        throw Refused(useName, "names the calibration of the loads over " +
                                   give(flowsName, reader, "FILE") +
                                   ", which is not given: the page then scores every "
                                   "calibration of the samples and chooses none");
    }
    // False for fit and for yield with samples. There a main-channel coefficient may stand beside
    // the vpe law, and a D84 may be given without it, so the two tests below are skipped.
    const bool oneLaw = command == Command::run || command == Command::report ||
                        (command == Command::yield && !given.samples);
    if (oneLaw && given.kMain && given.vpe) {
        throw Refused(kMainName, "a main-channel coefficient cannot be given with " +
                                     name(resistanceName) +
                                     (reader == Reader::command ? " vpe" : "=\"vpe\"") +
                                     ", whose coefficient follows the stage");
    }
    if (oneLaw && given.d84 && !given.vpe) {
        throw Refused(d84Name, "D84 is read only by " + name(resistanceName) +
                                   (reader == Reader::command ? " vpe" : "=\"vpe\""));
    }
    // Yield with a calibration file and gaugings is refused here too, since the file has already
    // excluded samples. A report may have gaugings without samples.
    if (command == Command::yield && given.gaugings && !given.samples) {
        throw Refused(gaugingsName,
                      "the gaugings fit the roughness under which the samples are calibrated "
                      "for the loads: without " +
                          give(samplesName, reader, "FILE") + " they are not used");
    }
    // Bootstrap needs samples, so a calibration read from a file cannot be drawn from either: it
    // has already excluded them.
    if ((command == Command::yield || command == Command::report) && given.bootstrap &&
        !given.samples) {
        throw Refused(bootstrapName, "draws from the samples and gaugings: give " +
                                         give(samplesName, reader, "FILE"));
    }
    // This completes a chain: a choice per draw needs a bootstrap, and the test above has already
    // made sure that a bootstrap has samples.
    if ((command == Command::yield || command == Command::report) && given.choicePerDraw &&
        !given.bootstrap) {
        throw Refused(choicePerDrawName, "stacks the rows anew in each draw of a bootstrap: give " +
                                             give(bootstrapName, reader, "N"));
    }
    // Reached by a report with samples, gaugings and a bootstrap but no flows. With samples alone
    // the missing flow record was refused earlier, under the samples option.
    if (command == Command::report && given.bootstrap && !given.flows) {
        throw Refused(bootstrapName, "gives bands on the loads over " +
                                         give(flowsName, reader, "FILE") + ": give one");
    }
}

} // namespace tallorn::options
