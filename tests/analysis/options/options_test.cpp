// The options layer: each option's text read into its value or refused with the reason and the
// range, and an option refused where it does not apply, named as the command and as the module
// name it. The values expected are worked by hand (6 h = 21,600 s, 1.5 d = 129,600 s, 2^64 - 1).
#include "analysis/options/options.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace tallorn;
using namespace tallorn::options;

// The reason of the refusal `read` throws and the option it names; fails when none is thrown.
std::string refusal(const std::function<void()>& read, std::string* flag = nullptr) {
    // Refused is caught by its type: an exception of an unrelated type leaves this helper and
    // GoogleTest fails the test, so a wrong kind of error cannot pass for a refusal.
    try {
        read();
    } catch (const Refused& refused) {
        // The string is written only when a refusal is caught. After a read that refuses nothing
        // it keeps what it held before, so a caller that reuses one string must expect the earlier
        // option's name in it.
        if (flag != nullptr) {
            *flag = refused.name.flag;
        }
        return refused.what();
    }
    // ADD_FAILURE records the failure and goes on. FAIL() would not compile here, since it returns
    // without a value from a function that must return a string.
    ADD_FAILURE() << "nothing refused";
    // The empty reason makes the caller's comparison fail too, and the check on --transfer below
    // relies on it to tell a refusal from none.
    return {};
}

// Accepted texts, many of them at the very end of a range, so that with the refused neighbours in
// the table further down each such limit is pinned from both sides: 100000 draws are read here and
// 100001 are refused there.
TEST(Options, TextsReadIntoTheirValues) {
    EXPECT_EQ(maxStepOf("6h"), 21600);
    // Equality is asked without a tolerance: 1.5, 86,400 and their product 129,600 all have an
    // exact binary form.
    EXPECT_EQ(maxStepOf("1.5d"), 129600);
    EXPECT_EQ(yearStartOf("10"), 10U);
    // The same month option is read from a number as well as from text. The argument is typed as a
    // 64-bit integer, so the call does not depend on how a bare literal would convert.
    EXPECT_EQ(yearStartOf(std::int64_t{1}), 1U);
    EXPECT_EQ(classesOf("25"), 25U);
    // Zero is inside the range while 1 is refused below: the porosity's range is closed at the
    // bottom and open at the top.
    EXPECT_EQ(porosityOf("0"), 0.0);
    // 0.3 has no exact binary form, so this asks that the text be read to the same nearest double
    // that the compiler gives the literal.
    EXPECT_EQ(porosityOf("0.3"), 0.3);
    // The ends of the range of a Strickler coefficient are in it.
    EXPECT_EQ(kMainOf("1"), 1.0);
    // The upper end is given as a number and the lower as text, so both ways of giving the
    // coefficient are held to a range that includes its ends.
    EXPECT_EQ(kMainOf(200.0), 200.0);
    EXPECT_EQ(d84Of("180"), 180.0);
    EXPECT_EQ(drawsOf("100000"), 100000U);
    EXPECT_EQ(seedOf("0"), 0U);
    // The largest 64-bit seed must come through to the last digit. A reading by way of a double,
    // with its 53 bits of precision, would round it to 2^64, and a signed 64-bit integer could not
    // hold it.
    EXPECT_EQ(seedOf("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(threadsOf("8"), 8U);
    // Both ends of this range are accepted, 10 here and 1,000,000 next; 9 is refused below.
    EXPECT_EQ(regionalDrawsOf("10"), 10U);
    EXPECT_EQ(regionalDrawsOf("1000000"), 1000000U);
    EXPECT_EQ(resistanceOf("vpe"), Resistance::vpe);
    EXPECT_EQ(resistanceOf("constant"), Resistance::constant);
    EXPECT_EQ(lookupOf("release"), Lookup::release);
    EXPECT_EQ(lookupOf("solved"), Lookup::solved);
    EXPECT_EQ(beyondSurveyOf("refuse"), BeyondSurvey::refuse);
    // An empty text is a value here and not an error: it leaves the unit to the name of the
    // column. Any change to the reading of units must keep this apart from an unknown unit such as
    // "cumecs", which is refused.
    EXPECT_EQ(dischargeUnitOf(""), DischargeUnit::fromColumnName);
    EXPECT_EQ(dischargeUnitOf("cfs"), DischargeUnit::cubicFeetPerSecond);
    EXPECT_EQ(dischargeUnitOf("m3/s"), DischargeUnit::cubicMetresPerSecond);
    EXPECT_EQ(dischargeUnitOf("l/s"), DischargeUnit::litresPerSecond);
    EXPECT_EQ(dataCodesOf("refuse-provisional"), DataCodePolicy::refuseProvisional);
    EXPECT_EQ(dataCodesOf("ignore"), DataCodePolicy::ignore);
    EXPECT_EQ(recordFormatOf(""), "");
    // Every formula by its slug and by its name in any case.
    EXPECT_STREQ(formulaOf("wc2003").slug, "wc2003");
    // EXPECT_STREQ compares the characters of the slug. EXPECT_EQ on two C strings would compare
    // their addresses, which may differ for equal text.
    EXPECT_STREQ(formulaOf("MPM").slug, "mpm");
    EXPECT_STREQ(formulaOf("wp2006").slug, "wp2006");
    // Two key=value pairs parted by a comma fill the two fields. The key is part of the syntax:
    // "ratio=2" is refused further down.
    const TransferRequest moved = transferOf("area-ratio=2,exponent=0.5");
    EXPECT_EQ(moved.ratio, 2.0);
    EXPECT_EQ(moved.exponent, 0.5);
}

// --use: nothing named, the stack, the row the best row chooses, or a row by its name, each given
// back as written.
TEST(Options, UseNamesTheStackTheBestOrARow) {
    using Choice = CalibrationUse::Choice;
    // The cases hold the text given, the choice it must lead to and the row it must name, which
    // stays empty unless the choice is a row. "Best" stands beside "best" because the words are
    // matched with their case: the capital makes it the name of a row, unlike the names of
    // formulas, which are found in any case.
    const struct {
        const char* text;
        Choice choice;
        const char* row;
    } cases[] = {
        {"", Choice::unnamed, ""},
        {"stack", Choice::stack, ""},
        {"best", Choice::best, ""},
        {"vpe/mpm/factor+scale", Choice::row, "vpe/mpm/factor+scale"},
        {"power", Choice::row, "power"},
        {"Best", Choice::row, "Best"},
    };
    for (const auto& c : cases) {
        // The text is added to the message of each expectation that fails in this pass of the
        // loop, which tells the cases apart.
        SCOPED_TRACE(c.text);
        const CalibrationUse use = useOf(c.text);
        EXPECT_EQ(use.choice, c.choice);
        EXPECT_EQ(use.row, c.row);
        // The choice must turn back into the text it was read from: "vpe/mpm/factor+scale" comes
        // back whole, and the empty text comes back empty.
        EXPECT_EQ(use.text(), c.text);
    }
}

// Each case holds a call, the option it must blame and the whole text of the reason, so a change
// of wording in the options layer has to be made here as well. The calls are stored as functions
// because they throw: they must run inside refusal(), not while the table is being built.
TEST(Options, ValuesRefusedWithTheReasonAndTheRange) {
    struct Case {
        std::function<void()> read;
        std::string flag;
        std::string reason;
    };
    // The start shared by the coefficient's refusals. The offending value follows it, in quotes
    // when it was given as text ("0.035") and bare when given as a number (1e+300). The hint after
    // it serves a user who typed a Manning's n: 1/0.035 is about 28.6, which lies within 1 to 200.
    const std::string k = "the main-channel Strickler coefficient must lie from 1 to 200 "
                          "m^(1/3)/s, not ";
    // Many values lie just past a limit: 2^64 for the seed, 13 and 0 for the month, 9 for the
    // regional draws. The seed is also read under the name of the regional seed, which must change
    // the option blamed but not the reason.
    const std::vector<Case> cases = {
        {[] { kMainOf("0.035"); }, "--k-main", k + "\"0.035\" (a Manning's n is k = 1/n)"},
        {[] { kMainOf(1e300); }, "--k-main", k + "1e+300 (a Manning's n is k = 1/n)"},
        {[] { kMainOf("200.5"); }, "--k-main", k + "\"200.5\" (a Manning's n is k = 1/n)"},
        {[] { kMainOf("ten"); }, "--k-main", k + "\"ten\" (a Manning's n is k = 1/n)"},
        {[] { drawsOf("100001"); }, "--bootstrap",
         "the draws of a bootstrap must be a whole number from 1 to 100000, not \"100001\""},
        {[] { drawsOf("0"); }, "--bootstrap",
         "the draws of a bootstrap must be a whole number from 1 to 100000, not \"0\""},
        {[] { seedOf("18446744073709551616"); }, "--seed",
         "the seed must be a whole number from 0 to 18446744073709551615 (64 bits), not "
         "\"18446744073709551616\""},
        {[] { seedOf("-1"); }, "--seed",
         "the seed must be a whole number from 0 to 18446744073709551615 (64 bits), not \"-1\""},
        {[] { yearStartOf("13"); }, "--year-start",
         "the hydrological year starts on the 1st of a month, 1 to 12, not \"13\""},
        {[] { yearStartOf(std::int64_t{0}); }, "--year-start",
         "the hydrological year starts on the 1st of a month, 1 to 12, not 0"},
        {[] { classesOf("0"); }, "--classes",
         "the discharge classes must be a whole number from 1, not \"0\""},
        {[] { porosityOf("1"); }, "--porosity",
         "the porosity must be at least 0 and less than 1, not \"1\""},
        {[] { porosityOf(-0.1); }, "--porosity",
         "the porosity must be at least 0 and less than 1, not -0.1"},
        {[] { d84Of("0"); }, "--d84", "D84 must be a positive grain diameter in mm, not \"0\""},
        {[] { regionalDrawsOf("9"); }, "--regional-draws",
         "the draws of the regional model's band must be a whole number from 10 to 1000000, "
         "not \"9\""},
        {[] { seedOf("1.5", regionalSeedName); }, "--regional-seed",
         "the seed must be a whole number from 0 to 18446744073709551615 (64 bits), not "
         "\"1.5\""},
        {[] { threadsOf(std::int64_t{0}); }, "--threads",
         "the threads must be a whole number from 1, not 0"},
        {[] { maxStepOf("1w"); }, "--max-step",
         "the longest time a value stands for must be a positive number of hours or days with "
         "h or d (6h, 1d, 1.5d), not \"1w\""},
        {[] { resistanceOf("manning"); }, "--resistance",
         "\"manning\" is no law of resistance; use constant (one Strickler coefficient) or vpe "
         "(the variable-power equation)"},
        {[] { lookupOf("table"); }, "--lookup", "\"table\" is no look-up; use solved or release"},
        {[] { dischargeUnitOf("cumecs"); }, "--units",
         "\"cumecs\" is no unit of discharge; use m3/s, cfs or l/s"},
        {[] { dataCodesOf("strict"); }, "--codes",
         "\"strict\" says nothing of the data codes; use ignore, warn or refuse-provisional"},
        {[] { beyondSurveyOf("ignore"); }, "--beyond-survey",
         "\"ignore\" says nothing of discharges above the survey's top discharge; use warn or "
         "refuse"},
    };
    for (const Case& c : cases) {
        // A new string for each case, so that the name left by the case before cannot satisfy the
        // check on the option.
        std::string flag;
        EXPECT_EQ(refusal(c.read, &flag), c.reason);
        // The flag is filled by the call in the statement above, so this check must come after it.
        // The reason is printed to show which case failed.
        EXPECT_EQ(flag, c.flag) << c.reason;
    }
    std::string flag;
    // rfind with position 0 can match only at the start of the text, so it gives 0 when the reason
    // begins with these words and npos otherwise. The list of formulas that follows is left
    // unchecked, and a new formula does not break this test.
    EXPECT_EQ(refusal([] { formulaOf("einstein"); }, &flag)
                  .rfind("\"einstein\" names no formula; use ", 0),
              0U);
    EXPECT_EQ(flag, "--formula");
    // Only the presence of a reason is asked, not its wording: refusal() returns an empty string
    // when nothing is thrown.
    EXPECT_EQ(refusal([] { transferOf("ratio=2"); }, &flag).empty(), false);
    // The string still holds "--formula" from the check above, so this passes only if the refusal
    // has written its own option into it.
    EXPECT_EQ(flag, "--transfer");
}

// Options given where they do not apply: refused, naming the option and, in the reason, the
// others as the command and as the module name them.
TEST(Options, AnOptionThatDoesNotApplyIsRefusedWithTheReason) {
    // One set of options given to one command, with the reason worded for each of the two readers.
    struct Case {
        Command command;
        Given given;
        std::string flag; // empty: nothing refused
        std::string commandReason;
        std::string moduleReason;
    };
    // Builds a Given for the table by letting the case switch on the options it names. The others
    // keep the values Given starts with, and the cases rely on those meaning "not given".
    const auto given = [](auto set) {
        Given g;
        set(g);
        return g;
    };
    // Several refusals stand beside a near twin that passes, to show which option decides. A
    // report with samples, gaugings and use is refused, and passes once flows is added; a
    // main-channel coefficient with vpe is refused for run but passes for yield with samples and
    // flows.
    const std::vector<Case> cases = {
        {Command::report, given([](Given& g) { g.samples = g.gaugings = g.use = true; }), "--use",
         "names the calibration of the loads over --flows FILE, which is not given: the page "
         "then scores every calibration of the samples and chooses none",
         "names the calibration of the loads over flows, which is not given: the page then "
         "scores every calibration of the samples and chooses none"},
        {Command::report, given([](Given& g) { g.samples = g.gaugings = g.use = g.flows = true; }),
         "", "", ""},
        {Command::run, given([](Given& g) { g.use = true; }), "--use",
         "names a row of --calibration FILE (or of the calibration of --samples FILE): give one",
         "names a row of calibration (or of the calibration of samples): give one"},
        {Command::run, given([](Given& g) { g.kMain = g.vpe = true; }), "--k-main",
         "a main-channel coefficient cannot be given with --resistance vpe, whose coefficient "
         "follows the stage",
         "a main-channel coefficient cannot be given with resistance=\"vpe\", whose coefficient "
         "follows the stage"},
        // The fit of yield's samples runs both laws: --k-main and vpe apply each to its own.
        {Command::yield, given([](Given& g) { g.kMain = g.vpe = g.samples = g.flows = true; }), "",
         "", ""},
        {Command::yield, given([](Given& g) { g.d84 = g.flows = true; }), "--d84",
         "D84 is read only by --resistance vpe", "D84 is read only by resistance=\"vpe\""},
        {Command::yield, given([](Given& g) { g.gaugings = g.flows = true; }), "--gaugings",
         "the gaugings fit the roughness under which the samples are calibrated for the loads: "
         "without --samples FILE they are not used",
         "the gaugings fit the roughness under which the samples are calibrated for the loads: "
         "without samples they are not used"},
        {Command::yield, given([](Given& g) { g.calibration = g.samples = g.flows = true; }),
         "--samples",
         "the loads rest on the calibration read or on the one fitted to the samples: --samples "
         "and --calibration exclude each other",
         "the loads rest on the calibration read or on the one fitted to the samples: samples "
         "and calibration exclude each other"},
        {Command::run, given([](Given& g) { g.calibration = g.formula = true; }), "--formula",
         "the row of --calibration gives the roughness and the formula: it cannot be given "
         "with it",
         "the row of calibration gives the roughness and the formula: it cannot be given with "
         "it"},
        {Command::run, given([](Given& g) { g.calibration = g.releaseLookup = true; }),
         "--calibration",
         "a calibration runs on the solved water surface, as tallorn fit fitted it: it cannot "
         "be given with --lookup release",
         "a calibration runs on the solved water surface, as tallorn fit fitted it: it cannot "
         "be given with lookup=\"release\""},
        {Command::report, given([](Given& g) { g.bootstrap = g.samples = g.gaugings = true; }),
         "--bootstrap", "gives bands on the loads over --flows FILE: give one",
         "gives bands on the loads over flows: give one"},
        {Command::yield, given([](Given& g) { g.bootstrap = g.flows = true; }), "--bootstrap",
         "draws from the samples and gaugings: give --samples FILE",
         "draws from the samples and gaugings: give samples"},
        {Command::report, given([](Given& g) { g.samples = true; }), "--samples",
         "without --gaugings the samples are calibrated for the loads over --flows FILE: give "
         "one",
         "without gaugings the samples are calibrated for the loads over flows: give one"},
        {Command::fit, given([](Given& g) { g.kMain = g.samples = g.gaugings = true; }), "", "",
         ""},
        {Command::yield, given([](Given& g) { g.choicePerDraw = g.samples = g.flows = true; }),
         "--choice-per-draw",
         "stacks the rows anew in each draw of a bootstrap: give --bootstrap N",
         "stacks the rows anew in each draw of a bootstrap: give bootstrap"},
        {Command::report,
         given([](Given& g) { g.choicePerDraw = g.bootstrap = g.samples = g.flows = true; }), "",
         "", ""},
    };
    for (const Case& c : cases) {
        // Each case runs for both readers on the same options, so the decision must not depend on
        // who reads; only the wording of the reason may.
        for (const Reader reader : {Reader::command, Reader::module}) {
            const std::string& reason =
                reader == Reader::command ? c.commandReason : c.moduleReason;
            if (c.flag.empty()) {
                EXPECT_NO_THROW(checkApplies(c.command, c.given, reader));
                // Without this step an accepted case would go on to refusal(), which reports a
                // failure when nothing is thrown.
                continue;
            }
            std::string flag;
            EXPECT_EQ(refusal([&] { checkApplies(c.command, c.given, reader); }, &flag), reason);
            // The option is expected in the command's spelling, such as "--use", for the module's
            // reader too: only the reason is worded for the module.
            EXPECT_EQ(flag, c.flag) << reason;
        }
    }
}

// Checks the two demands one at a time: first the curve is withheld under the solved look-up, then
// it is supplied and the look-up changed, so each refusal has a single cause.
TEST(Options, AFormulaOfTheSurfaceNeedsItsCurveAndTwoBedsOfTheReleaseLookUp) {
    const FormulaInfo& wc = formulaOf("wc2003");
    std::string flag;
    // The second argument says whether a surface grain-size curve is given. The refusal is laid to
    // the formula that needs the curve, not to the option that would supply it.
    EXPECT_EQ(refusal([&] { checkFormula(wc, false, Lookup::solved, Reader::command); }, &flag),
              "wc2003 reads a surface grain-size curve: give it with --grain-sizes FILE");
    EXPECT_EQ(flag, "--formula");
    EXPECT_EQ(refusal([&] { checkFormula(wc, false, Lookup::solved, Reader::module); }),
              "wc2003 reads a surface grain-size curve: give it with grain_sizes");
    // With the curve given, what remains is the look-up, and the option blamed changes from
    // --formula to --lookup.
    EXPECT_EQ(refusal([&] { checkFormula(wc, true, Lookup::release, Reader::module); }, &flag),
              "the release look-up's result files have two beds (bare and armoured); wc2003 "
              "computes the surface: use lookup=\"solved\"");
    EXPECT_EQ(flag, "--lookup");
    EXPECT_NO_THROW(checkFormula(wc, true, Lookup::solved, Reader::command));
    // Neither demand falls on mpm: it passes without a curve and with the release look-up, the two
    // conditions that were each refused for wc2003.
    EXPECT_NO_THROW(checkFormula(formulaOf("mpm"), false, Lookup::release, Reader::command));
}

} // namespace
