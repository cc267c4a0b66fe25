// End-to-end runs of Tallorn-V3 on small trapezoidal sections: the layout of the three result
// files, transport properties of each formula, two closed-form checks, and the early ends.

#include "tests/apps/e2e/harness.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tallorn::e2e {
namespace {

// The section of the fixtures: a 4 m flat bed at elevation 0 between the toes at stations 3
// and 7, banks rising 1:2 (2 m across per metre up) to 1.5 m at stations 0 and 10.
constexpr double bedWidth = 4.0;
constexpr double bankRun = 2.0;  // horizontal metres per metre of rise
constexpr double bankTop = 1.5;  // m above the bed
constexpr double leftToe = 3.0;  // station, m
constexpr double rightToe = 7.0; // station, m
constexpr double sectionWidth = 10.0;
constexpr double slope = 0.01;               // 1 % in every fixture
constexpr double d90 = 0.064;                // m, 64 mm in every fixture
constexpr double topOfCurve = bankTop + 5.0; // the last stage of the rating curve, m

std::string fixture(const std::string& name) {
    return fixturesDir + "/" + name;
}

Outcome runFixture(const std::string& name, const std::string& program = programV3,
                   Stdin input = Stdin::devNull) {
    return runInputSet(fixture(name), program, input);
}

// One line of ratingCurve.cvs: water-surface elevation and discharge.
struct Stage {
    std::string elevation;
    std::string discharge;
};

std::vector<Stage> ratingCurve(const Found& file) {
    std::vector<Stage> stages;
    for (const std::string& line : splitLines(file.content)) {
        const std::vector<std::string> fields = splitFields(line);
        EXPECT_EQ(fields.size(), 2u) << "rating-curve line \"" << line << "\"";
        if (fields.size() == 2) {
            stages.push_back({fields[0], fields[1]});
        }
    }
    return stages;
}

// The water surface at discharge Q lies between the stages just below and just above Q: the
// program takes the first stage at or above Q or interpolates towards the one before it.
// Returns {lowest possible, highest possible} elevation; the margins cover the printing.
std::pair<double, double> wseBracket(const std::vector<Stage>& stages, double Q) {
    const double margin = 2 * sixDigitRounding(Q);
    double below = -HUGE_VAL;
    double above = HUGE_VAL;
    for (const Stage& stage : stages) {
        const double q = toNumber(stage.discharge);
        if (q <= Q - margin) {
            below = toNumber(stage.elevation);
        }
        if (q >= Q + margin && above == HUGE_VAL) {
            above = toNumber(stage.elevation);
        }
    }
    return {below, above};
}

// The elevations of the rating curve's stages: from the lowest bed elevation (0) upwards by
// 0.05 m, each the previous plus the step, while the previous stage was not above the top.
std::vector<double> stageElevations() {
    std::vector<double> h;
    double level = 0.0;
    do {
        level = level + 0.05;
        h.push_back(level);
    } while (topOfCurve >= level);
    return h;
}

// ---------------------------------------------------------------------------------------------
// One small section per formula.

struct FormulaCase {
    const char* fixture;
    double designQ; // m3/s, as in its flowData.dat
    // Flow depth at which the bare-bed Shields parameter of the flat bed reaches its critical
    // value, m: no strip of the main channel moves grains while the water stands below it.
    double thresholdDepth;
};

std::ostream& operator<<(std::ostream& out, const FormulaCase& c) {
    return out << c.fixture;
}

const double pi = std::acos(-1.0);

const FormulaCase formulaCases[] = {
    // MPM: 0.85 h J = 0.047 (s - 1) dm with dm = 30 mm (Meyer-Peter and Mueller 1948).
    {"flatbed-mpm", 9.5, 0.047 * 1.65 * 0.030 / (0.85 * slope)},
    // VAW: h J = 0.04917 (s - 1) dm with s = 2.68 and dm = 40 mm.
    {"trapezoid-vaw", 10.0, 0.04917 * 1.68 * 0.040 / slope},
    // Smart and Jaeggi (1983): critical value 0.05 lowered by the bed slope,
    // cos(atan J) (1 - J / tan 35 deg); dm = 40 mm.
    {"trapezoid-sj", 10.0,
     0.05 * std::cos(std::atan(slope)) * (1 - slope / std::tan(35 * pi / 180)) * 1.65 * 0.040 /
         slope},
    // Rickenmann: grains of 40 mm have D* far above 150, where the van Rijn curve is flat at a
    // critical value of 0.055; dm = 40 mm.
    {"trapezoid-rickenmann", 10.0, 0.055 * 1.65 * 0.040 / slope},
};

class FormulaRun : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(FormulaRun, WritesTheThreeResultFiles) {
    const FormulaCase& c = GetParam();
    const Outcome run = runFixture(c.fixture);
    SCOPED_TRACE(::testing::Message() << c.fixture << ": " << run.result);
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.exitStatus, 0);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, "");
    for (const Found& f : run.files) {
        ASSERT_EQ(f.kind, Found::file);
    }

    // ratingCurve.cvs: elevation, tab, discharge; one line a stage, discharge ascending.
    const std::vector<Stage> stages = ratingCurve(run.files[0]);
    ASSERT_EQ(stages.size(), stageElevations().size());
    for (std::size_t i = 0; i < stages.size(); ++i) {
        EXPECT_TRUE(printedAs(stages[i].elevation, stageElevations()[i])) << "stage " << i;
        if (i > 0) {
            EXPECT_LT(toNumber(stages[i - 1].discharge), toNumber(stages[i].discharge))
                << "stage " << i;
        }
    }
    EXPECT_EQ(run.files[0].content.back(), '\n');

    // Bedload-Output.txt: the header, then designQ/10 ... designQ.
    const std::vector<std::string> rows = splitLines(run.files[2].content);
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0] + "\n", bedloadHeader);
    EXPECT_EQ(run.files[2].content.back(), '\n');
    bool someBelowThreshold = false;
    bool someAboveThreshold = false;
    double previousBare = 0.0;
    double previousArmour = 0.0;
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(::testing::Message() << "row " << i << ": " << rows[i]);
        const std::vector<std::string> f = splitFields(rows[i]);
        ASSERT_EQ(f.size(), 5u);
        const double Q = i * c.designQ / 10;
        EXPECT_TRUE(printedAs(f[0], Q));
        const double bare = toNumber(f[1]);
        const double armour = toNumber(f[3]);
        // Litres per second: the printed kg/s divided by the sediment density 2.65 kg/l; the
        // kg/s value is itself rounded to six digits.
        EXPECT_TRUE(printedAs(f[2], bare / 2.65, sixDigitRounding(bare) / 2.65));
        EXPECT_TRUE(printedAs(f[4], armour / 2.65, sixDigitRounding(armour) / 2.65));

        // More water never carries less; the armour layer never carries more than the bare
        // bed, its critical value being the same or higher (d90 > dm in every fixture).
        EXPECT_GE(bare, previousBare);
        EXPECT_GE(armour, previousArmour);
        EXPECT_LE(armour, bare);
        EXPECT_GE(armour, 0.0);
        previousBare = bare;
        previousArmour = armour;

        // The deepest water of the main channel stands on the flat bed at elevation 0.
        const auto [lowest, highest] = wseBracket(stages, Q);
        if (highest < c.thresholdDepth) {
            someBelowThreshold = true;
            EXPECT_EQ(f[1], "0");
            EXPECT_EQ(f[3], "0");
        }
        if (lowest > c.thresholdDepth) {
            someAboveThreshold = true;
            EXPECT_GT(bare, 0.0);
        }
    }
    // The fixture is meant to have discharges on both sides of the threshold.
    EXPECT_TRUE(someBelowThreshold);
    EXPECT_TRUE(someAboveThreshold);

    // hydVar.txt: the header and the two water edges at the design discharge.
    const std::vector<std::string> hyd = splitLines(run.files[1].content);
    ASSERT_EQ(hyd.size(), 3u);
    EXPECT_EQ(hyd[0] + "\n", hydVarHeader);
    EXPECT_EQ(run.files[1].content.back(), '\n');
    const std::vector<std::string> left = splitFields(hyd[1]);
    const std::vector<std::string> right = splitFields(hyd[2]);
    ASSERT_EQ(left.size(), 2u);
    ASSERT_EQ(right.size(), 2u);
    EXPECT_EQ(left[0], right[0]);
    const double wse = toNumber(left[0]);
    const auto [lowest, highest] = wseBracket(stages, c.designQ);
    EXPECT_GE(wse, lowest);
    EXPECT_LE(wse, highest);
    // No stage lies within the 0.01 m3/s matching tolerance of the design discharge (else an
    // edge would be the station of a surveyed point rather than the crossing of the bank).
    for (const Stage& s : stages) {
        ASSERT_GT(std::fabs(toNumber(s.discharge) - c.designQ), 0.02) << "fixture precondition";
    }
    // The water meets the straight banks where the bank line reaches the water surface; the
    // elevation is printed to six digits, and the bank turns that into twice the error.
    EXPECT_TRUE(printedAs(left[1], leftToe - bankRun * wse, bankRun * sixDigitRounding(wse)));
    EXPECT_TRUE(printedAs(right[1], rightToe + bankRun * wse, bankRun * sixDigitRounding(wse)));
}

INSTANTIATE_TEST_SUITE_P(EveryFormula, FormulaRun, ::testing::ValuesIn(formulaCases),
                         [](const ::testing::TestParamInfo<FormulaCase>& info) {
                             std::string name = info.param.fixture;
                             for (char& ch : name) {
                                 if (ch == '-') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// ---------------------------------------------------------------------------------------------
// Closed-form checks.

// Strickler coefficient of the grains of the main channel: 21.1 / d90^(1/6).
const double kMain = 21.1 / std::pow(d90, 1.0 / 6.0);

// Gauckler-Manning-Strickler discharge of the trapezoid filled to elevation h with one
// roughness everywhere and one flow zone: Q = k A R^(2/3) J^(1/2), R = A / P. Above the bank
// tops the water stands between vertical walls over the section's ends; those walls are no
// part of the wetted perimeter of the flow zone.
double trapezoidDischarge(double h) {
    double area = 0.0;
    double perimeter = 0.0;
    if (h <= bankTop) {
        area = (bedWidth + bankRun * h) * h;
        perimeter = bedWidth + 2 * h * std::sqrt(1 + bankRun * bankRun);
    } else {
        area = (bedWidth + bankRun * bankTop) * bankTop + sectionWidth * (h - bankTop);
        perimeter = bedWidth + 2 * bankTop * std::sqrt(1 + bankRun * bankRun);
    }
    return kMain * area * std::pow(area / perimeter, 2.0 / 3.0) * std::sqrt(slope);
}

// trapezoid-vaw: the main channel spans every segment, so every segment carries kMain, and
// the channel-zone limits (-1 and 11) lie outside the section, so all of it is one flow zone.
// Each stage's discharge is the closed form above, to the six digits printed.
TEST(ClosedForm, RatingCurveOfATrapezoidOfOneRoughness) {
    const Outcome run = runFixture("trapezoid-vaw");
    SCOPED_TRACE(::testing::Message() << run.result);
    ASSERT_EQ(run.result.exitStatus, 0);
    const std::vector<Stage> stages = ratingCurve(run.files[0]);
    const std::vector<double> h = stageElevations();
    ASSERT_EQ(stages.size(), h.size());
    for (std::size_t i = 0; i < h.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "stage " << i << " at " << h[i] << " m");
        EXPECT_TRUE(printedAs(stages[i].elevation, h[i]));
        EXPECT_TRUE(printedAs(stages[i].discharge, trapezoidDischarge(h[i])));
    }
}

// Meyer-Peter and Mueller per unit width in its textbook form, kg/(s m):
// q = 8 rho_s sqrt((s - 1) g dm^3) (0.85 h J / ((s - 1) dm) - theta_cr)^1.5, rho_s = 2650.
double mpmRate(double h, double dm, double thetaCr) {
    const double theta = 0.85 * h * slope / (1.65 * dm);
    if (theta <= thetaCr) {
        return 0.0;
    }
    return 8 * 2650 * std::sqrt(1.65 * 9.81 * dm * dm * dm) * std::pow(theta - thetaCr, 1.5);
}

// flatbed-mpm: the main channel is the flat bed between the toes, 4 m wide, all under the same
// depth wse - 0, so its transport is 4 m times the rate per unit width at that depth. The
// water surface comes from hydVar.txt, printed to six digits; the reference's uncertainty is
// the change of the rate over that rounding.
TEST(ClosedForm, MpmTransportOfAFlatBed) {
    const Outcome run = runFixture("flatbed-mpm");
    SCOPED_TRACE(::testing::Message() << run.result);
    ASSERT_EQ(run.result.exitStatus, 0);
    const std::vector<std::string> hyd = splitLines(run.files[1].content);
    const std::vector<std::string> rows = splitLines(run.files[2].content);
    ASSERT_EQ(hyd.size(), 3u);
    ASSERT_EQ(rows.size(), 11u);
    const std::string wsePrinted = splitFields(hyd[1])[0];
    const double wse = toNumber(wsePrinted);
    const double r = sixDigitRounding(wse);
    const std::vector<std::string> design = splitFields(rows[10]);
    ASSERT_EQ(design.size(), 5u);

    const double dm = 0.030;
    // Armour layer: the critical value raised by (d90 / dm)^(2/3).
    const double thetaBare = 0.047;
    const double thetaArmour = 0.047 * std::pow(d90 / dm, 2.0 / 3.0);
    for (const auto& [column, theta] : {std::pair{1, thetaBare}, std::pair{3, thetaArmour}}) {
        SCOPED_TRACE(::testing::Message() << "column " << column << ", wse " << wsePrinted);
        const double reference = bedWidth * mpmRate(wse, dm, theta);
        const double spread =
            bedWidth * (mpmRate(wse + r, dm, theta) - mpmRate(wse - r, dm, theta)) / 2;
        ASSERT_GT(reference, 0.0) << "the design depth lies above the threshold";
        EXPECT_TRUE(printedAs(design[column], reference, spread));
    }
}

// ---------------------------------------------------------------------------------------------
// Early ends and repeated runs.

const std::string ratingCurveError = "!!!!!!!!!!!!!!!!!!!!!!!! ERROR !!!!!!!!!!!!!!!!!!!!!!!!\n"
                                     "!!!!!!!!!! Discharge is out of rating curve  !!!!!!!!!!\n"
                                     "!!!!!!!!!!!!!!!!!!!!!!!! ERROR !!!!!!!!!!!!!!!!!!!!!!!!\n"
                                     "Press ENTER to continue...\n";

// beyond-rating-curve: design discharge 1000 m3/s, the rating curve ends near 600 m3/s, so the
// rows up to the top of the curve are written and the next one ends the run.
// below-rating-curve: design discharge 0.5 m3/s, its tenth lies far below the first stage.
// With standard input at its end or closed, the prompt returns at once.
TEST(EarlyEnd, DischargeOutOfTheRatingCurve) {
    const Outcome reference = runFixture("flatbed-mpm");
    ASSERT_EQ(reference.result.exitStatus, 0);
    const std::vector<Stage> stages = ratingCurve(reference.files[0]);
    ASSERT_FALSE(stages.empty());
    const double first = toNumber(stages.front().discharge);
    const double last = toNumber(stages.back().discharge);

    const std::pair<const char*, double> cases[] = {{"beyond-rating-curve", 1000.0},
                                                    {"below-rating-curve", 0.5}};
    for (const auto& [name, design] : cases) {
        for (const Stdin input : {Stdin::devNull, Stdin::closed}) {
            const auto start = std::chrono::steady_clock::now();
            const Outcome run = runFixture(name, programV3, input);
            const auto seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            SCOPED_TRACE(::testing::Message()
                         << name << (input == Stdin::closed ? ", stdin closed" : ", stdin empty")
                         << ": " << run.result);
            ASSERT_TRUE(run.result.exited);
            EXPECT_EQ(run.result.exitStatus, 1);
            EXPECT_EQ(run.result.out, ratingCurveError);
            EXPECT_LT(seconds, 20.0) << "the prompt must not wait on a finished input";

            // The rating curve does not depend on the design discharge: it is written whole.
            EXPECT_EQ(run.files[0].content, reference.files[0].content);
            EXPECT_EQ(run.files[1].content, hydVarHeader);
            // The rows of the discharges inside the curve stay, each complete.
            const std::vector<std::string> rows = splitLines(run.files[2].content);
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(rows[0] + "\n", bedloadHeader);
            std::size_t inside = 0;
            for (int i = 1; i <= 10 && i * design / 10 >= first - 0.01 && i * design / 10 <= last;
                 ++i) {
                ++inside;
            }
            ASSERT_EQ(rows.size(), inside + 1);
            // Standard error: a warning for each discharge above the survey, then the discharge
            // that fell outside and the range of the table, on one line.
            const std::vector<std::string> err = splitLines(run.result.err);
            ASSERT_FALSE(err.empty());
            for (std::size_t i = 0; i + 1 < err.size(); ++i) {
                EXPECT_EQ(err[i].rfind("warning: ", 0), 0u) << err[i];
            }
            std::ostringstream outside;
            outside << "the discharge " << static_cast<double>(inside + 1) * design / 10
                    << " m3/s lies outside the rating curve, which holds discharges from ";
            EXPECT_EQ(err.back().rfind(outside.str(), 0), 0u) << err.back();
            for (std::size_t i = 1; i < rows.size(); ++i) {
                const std::vector<std::string> f = splitFields(rows[i]);
                ASSERT_EQ(f.size(), 5u) << rows[i];
                EXPECT_TRUE(printedAs(f[0], i * design / 10));
            }
            EXPECT_EQ(run.files[2].content.back(), '\n');
        }
    }
}

// A second run in the same folder replaces the three files, whatever stood there before.
TEST(EarlyEnd, SecondRunReplacesEveryResultFile) {
    const Outcome fresh = runFixture("flatbed-mpm");
    ASSERT_EQ(fresh.result.exitStatus, 0);

    TempDir dir;
    copyInputSet(fixture("trapezoid-vaw"), dir.path());
    ASSERT_EQ(runProgram(programV3, dir.path()).exitStatus, 0);
    // Longer than any result of this section, so that an append or a missing truncation shows.
    const std::string stale(200000, 'x');
    writeFile(dir.file("hydVar.txt"), stale);
    copyInputSet(fixture("flatbed-mpm"), dir.path());
    const RunResult second = runProgram(programV3, dir.path());
    SCOPED_TRACE(::testing::Message() << second);
    EXPECT_EQ(second.exitStatus, 0);
    const std::array<Found, 3> files = readResults(dir.path());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].content, fresh.files[i].content) << resultNames[i];
    }
}

// A result file whose writes fail (hydVar.txt pointing to /dev/full) ends the run with a
// message that names it.
TEST(EarlyEnd, WriteThatFails) {
    if (look("/dev/full").kind != Found::other) {
        GTEST_SKIP() << "this system has no /dev/full";
    }
    TempDir dir;
    copyInputSet(fixture("flatbed-mpm"), dir.path());
    ASSERT_EQ(symlink("/dev/full", dir.file("hydVar.txt").c_str()), 0);
    const RunResult run = runProgram(programV3, dir.path());
    SCOPED_TRACE(::testing::Message() << run);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.out.find("hydVar.txt"), std::string::npos);
    EXPECT_NE(run.out.find("write"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

// "--help" and "--version" print on standard output and touch no file: in a folder with a
// complete input set and the results of an earlier run, everything stays as it was. Any other
// argument is ignored and the run goes on.
TEST(Arguments, HelpAndVersionTouchNoFile) {
    const struct {
        const std::string& program;
        const char* version;
    } programs[] = {{programV3, "Tallorn-V3 3.0"}, {programV2, "Tallorn-V2 2.0"}};
    for (const auto& p : programs) {
        for (const std::string argument : {"--help", "--version"}) {
            SCOPED_TRACE(p.program + " " + argument);
            TempDir dir;
            copyInputSet(fixturesDir + "/flatbed-mpm", dir.path());
            for (const std::string& name : resultNames) {
                writeFile(dir.file(name), "earlier\n");
            }
            const RunResult run = runProgram(p.program, dir.path(), Stdin::devNull,
                                             std::chrono::seconds(20), {argument});
            ASSERT_TRUE(run.exited) << run;
            EXPECT_EQ(run.exitStatus, 0) << run;
            EXPECT_EQ(run.err, "");
            if (argument == "--version") {
                EXPECT_EQ(run.out.rfind(p.version, 0), 0u) << run.out;
                EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
            } else {
                EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
                EXPECT_NE(run.out.find("flowData.dat"), std::string::npos) << run.out;
            }
            for (const std::string& name : resultNames) {
                EXPECT_EQ(look(dir.file(name)).content, "earlier\n") << name;
            }
        }
    }
    TempDir dir;
    copyInputSet(fixturesDir + "/flatbed-mpm", dir.path());
    const RunResult run =
        runProgram(programV3, dir.path(), Stdin::devNull, std::chrono::seconds(60), {"--helps"});
    EXPECT_EQ(run.exitStatus, 0) << run;
    EXPECT_EQ(run.out, "");
    const Outcome plain = runInputSet(fixturesDir + "/flatbed-mpm", programV3);
    const std::array<Found, 3> files = readResults(dir.path());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].kind, Found::file) << resultNames[i];
        EXPECT_EQ(files[i].content, plain.files[i].content) << resultNames[i];
    }
}

} // namespace
} // namespace tallorn::e2e
