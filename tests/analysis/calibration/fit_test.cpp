#include "analysis/calibration/calibration_table.hpp"
#include "analysis/calibration/fit.hpp"
#include "report/field_figures.hpp"
#include "util/error.hpp"
#include "util/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using tallorn::calibration::CurvePoint;
using tallorn::calibration::FieldData;
using tallorn::calibration::FitResult;

// A trapezoid 4 m wide at the bed, banks of 1 vertical on 2 horizontal up to 1.5 m, slope 1 %,
// and the main channel over the whole section, so that one Strickler coefficient holds on every
// segment and uniform flow follows Q = k A R^(2/3) J^(1/2) with A = (4 + 2h) h and
// P = 4 + 2 h 5^(1/2). dm = 30 mm, d90 = 64 mm.
constexpr double slope = 0.01;
constexpr double dm = 0.030;
constexpr double d90 = 0.064;
constexpr double gaugedK = 27.3;

double trapezoidDischarge(double k, double h) {
    const double area = (4 + 2 * h) * h;
    const double perimeter = 4 + 2 * h * std::sqrt(5.0);
    return k * area * std::pow(area / perimeter, 2.0 / 3.0) * std::sqrt(slope);
}

// The depth of uniform flow of discharge Q in the trapezoid at coefficient k, by bisection on
// the bank height (Q rises with the depth).
double trapezoidDepth(double k, double Q) {
    double low = 0.0;
    double high = 1.5;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (low + high);
        (trapezoidDischarge(k, mid) < Q ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

// The elevation of `curve` (stage order) at discharge Q, linear between its entries.
double elevationAt(const std::vector<CurvePoint>& curve, double Q) {
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
        const CurvePoint& a = curve[i];
        const CurvePoint& b = curve[i + 1];
        if (a.discharge <= Q && Q <= b.discharge) {
            return b.discharge == a.discharge
                       ? a.elevation
                       : a.elevation + (Q - a.discharge) / (b.discharge - a.discharge) *
                                           (b.elevation - a.elevation);
        }
    }
    return std::nan("");
}

// The cells of the body row of the table at `table` that starts with `law` and `formula`.
std::vector<std::string> rowCells(const std::string& html, std::size_t table,
                                  const std::string& law, const std::string& formula) {
    std::vector<std::string> cells;
    const std::size_t row = html.find("<tr><td>" + law + "</td><td>" + formula + "</td>", table);
    if (row == std::string::npos) {
        return cells;
    }
    const std::size_t end = html.find("</tr>", row);
    for (std::size_t at = html.find("<td>", row); at < end; at = html.find("<td>", at + 1)) {
        cells.push_back(html.substr(at + 4, html.find("</td>", at) - at - 4));
    }
    return cells;
}

class CalibrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tallorn-calibration-" + std::to_string(::getpid()) + "-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "flowData.dat") << "h\nvalues 9.5 1 30 64 30 30 \"MPM\"\n";
        std::ofstream(dir / "crosssection1.dat") << "h\nP1 0 1.5\nP2 3 0\nP3 7 0\nP4 10 1.5\n";
        std::ofstream(dir / "crosssection2.dat") << "h\nzones -1 11 -1 11\n";
        field.gaugingsFile = "gaugings.txt";
        field.samplesFile = "samples.txt";
        std::uint64_t line = 2;
        for (const double h : {0.3, 0.5, 0.8, 1.0}) {
            field.gaugings.push_back({trapezoidDischarge(gaugedK, h), h, h, line++});
        }
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    FieldData field;
};

// A rectangle 10 m wide with vertical banks, the main channel between them and the section
// extended by floodplains 20 m wide: the main channel's coefficient that the fit reports for the
// variable-power law is the one its rating curve used at the largest gauging, from the radius of
// the wetted bed alone, R = A / B = h (the vertical banks are the channel's edges, not its bed),
// k = g^(1/2) R^(-1/6) U/u*(R/D84) with U/u* = a1 a2 x / (a1^2 + a2^2 x^(5/3))^(1/2), a1 = 6.5,
// a2 = 2.5, D84 = d90 = 64 mm. With the walls counted, R would be 10 h / (10 + 2 h).
TEST_F(CalibrationTest, TheVariablePowerCoefficientIsTheOneOfTheRatingCurve) {
    std::ofstream(dir / "crosssection1.dat")
        << "h\nP1 -20 1.5\nP2 0 1\nP3 0 0\nP4 10 0\nP5 10 1\nP6 30 1.5\n";
    std::ofstream(dir / "crosssection2.dat") << "h\nzones 0 10 0 10\n";
    FieldData rectangle;
    rectangle.gaugingsFile = "gaugings.txt";
    // Gauged at 0.4, 0.6 and 0.8 m in uniform flow at k = 25 (A = 10 h, P = 10 + 2 h).
    std::uint64_t line = 2;
    for (const double h : {0.4, 0.6, 0.8}) {
        const double area = 10 * h;
        const double q = 25 * area * std::pow(area / (10 + 2 * h), 2.0 / 3.0) * std::sqrt(slope);
        rectangle.gaugings.push_back({q, h, h, line++});
    }
    const FitResult fit = tallorn::calibration::fitSection(dir.string(), {}, rectangle);
    ASSERT_EQ(fit.laws.size(), 2U);
    const auto& vpe = fit.laws[1];
    ASSERT_EQ(vpe.name, "vpe");
    const double h = vpe.wse.back(); // the computed surface at the largest gauging, bed at 0
    ASSERT_GT(h, 0.5);
    const double x = h / d90;
    const double ratio = 6.5 * 2.5 * x / std::sqrt(6.5 * 6.5 + 2.5 * 2.5 * std::pow(x, 5.0 / 3.0));
    const double k = std::sqrt(9.81) * std::pow(h, -1.0 / 6.0) * ratio;
    EXPECT_NEAR(vpe.kMain, k, 1e-9 * k);
    const double withWalls = 10 * h / (10 + 2 * h);
    const double xw = withWalls / d90;
    const double kWalls = std::sqrt(9.81) * std::pow(withWalls, -1.0 / 6.0) * 6.5 * 2.5 * xw /
                          std::sqrt(6.5 * 6.5 + 2.5 * 2.5 * std::pow(xw, 5.0 / 3.0));
    EXPECT_GT(std::fabs(vpe.kMain - kWalls), 1e-3);
}

TEST_F(CalibrationTest, TheFittedCurvePassesThroughTheGaugings) {
    const FitResult fit = tallorn::calibration::fitSection(dir.string(), {}, field);
    ASSERT_EQ(fit.laws.size(), 2U);
    const auto& constant = fit.laws[0];
    EXPECT_EQ(constant.name, "constant");
    // The look-up takes a tabulated stage within 0.01 m3/s of the gauged discharge as it is, so
    // the misfit is nil over one grid step above k.
    EXPECT_NEAR(constant.kMain, gaugedK, 0.01 + 1e-9);
    EXPECT_LT(std::fabs(constant.residuals.rms), 1e-6);
    EXPECT_TRUE(fit.warnings.empty());
    EXPECT_EQ(tallorn::report::fieldDataSection(fit, field).html.find("field-warnings"),
              std::string::npos);
    for (const auto& g : field.gaugings) {
        // A coefficient 0.01 off moves the discharge 0.04 %, the stage some 0.2 mm.
        EXPECT_NEAR(elevationAt(constant.curve, g.discharge), g.wse, 1e-3) << g.discharge;
    }
    // Every stage of the plotted curves carries the uniform flow of its coefficient: the fitted
    // one, and 21.1 / d90^(1/6) for the curve from d90.
    const double kD90 = 21.1 / std::pow(d90, 1.0 / 6.0);
    EXPECT_NEAR(fit.kBefore, kD90, 1e-9);
    for (const auto& [curve, k] :
         {std::make_pair(&constant.curve, constant.kMain), std::make_pair(&fit.d90Curve, kD90)}) {
        ASSERT_GT(curve->size(), 20U);
        for (std::size_t i = 1; i < curve->size(); ++i) {
            const CurvePoint& c = (*curve)[i];
            ASSERT_GE(c.elevation, (*curve)[i - 1].elevation) << "stage order at " << i;
            if (c.elevation <= 1.5) {
                EXPECT_NEAR(c.discharge, trapezoidDischarge(k, c.elevation),
                            1e-6 * c.discharge + 1e-9)
                    << "k " << k << " at " << c.elevation;
            }
        }
    }
}

// MPM moves the bare bed where 0.85 J h exceeds 0.047 (s - 1) dm = 0.047 x 1.65 x 0.030 m, at
// depths above 0.274 m. Samples at 0.1 to 0.2 m (at most 0.23 m under the rougher vpe law of
// the shallow flow) lie below it everywhere; at 0.8 to 1.2 m they lie above it.
TEST_F(CalibrationTest, ThePageSectionHoldsTheScoresAndTheArmourSentence) {
    const struct Case {
        const char* name;
        std::vector<double> depths;
        bool mpmAllZero;
        std::size_t measuredZeros; // the first samples caught nothing
    } cases[] = {
        {"shallow", {0.1, 0.15, 0.2}, true, 0},
        {"deep", {0.8, 1.0, 1.2}, false, 0},
        {"deep, two caught nothing", {0.8, 1.0, 1.2}, false, 2},
    };
    // The count of samples the test makes: three.
    const std::string sentence = "MPM predicts no motion of the bed at any of the 3 samples under "
                                 "the fitted constant coefficient and under the variable-power "
                                 "equation.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldData sampled = field;
        std::uint64_t line = 2;
        for (const double h : c.depths) {
            const double load = line - 2 < c.measuredZeros ? 0.0 : 0.05 * h;
            sampled.samples.push_back({trapezoidDischarge(gaugedK, h), load, line++});
        }
        const FitResult fit = tallorn::calibration::fitSection(dir.string(), {}, sampled);
        const tallorn::report::PageSection section =
            tallorn::report::fieldDataSection(fit, sampled);
        EXPECT_EQ(section.id, "field-data");
        EXPECT_EQ(section.title, "Field data");
        const std::string& html = section.html;
        EXPECT_EQ(html.find(sentence) != std::string::npos, c.mpmAllZero);
        EXPECT_EQ(fit.measuredZeros, c.measuredZeros);
        EXPECT_EQ(html.find("<p class=\"measured-zeros\">2 samples measured zero load, left out "
                            "of the ratios") != std::string::npos,
                  c.measuredZeros == 2);

        // One row per law and formula, in law order; MPM's cells end in its counts of zeros.
        ASSERT_GE(fit.formulas.size(), 1U);
        const std::size_t table = html.find("<table id=\"field-scores\"");
        ASSERT_NE(table, std::string::npos);
        std::size_t rows = 0;
        for (std::size_t at = html.find("<tr><td>", table); at != std::string::npos;
             at = html.find("<tr><td>", at + 1)) {
            ++rows;
        }
        EXPECT_EQ(rows, 2 * fit.formulas.size());
        for (const char* law : {"constant", "vpe"}) {
            const std::vector<std::string> cells = rowCells(html, table, law, "MPM");
            ASSERT_EQ(cells.size(), 12U) << law;
            EXPECT_EQ(cells[6], "3") << law;                       // samples
            EXPECT_EQ(cells[10], c.mpmAllZero ? "3" : "0") << law; // zero predictions
            EXPECT_EQ(cells[11], std::to_string(c.measuredZeros)) << law;
        }
    }
}

// Gaugings that no coefficient of the search brings onto the section: the misfit falls towards
// one end of the search everywhere, so the fit ends on that bound, and its RMS is the one of
// uniform flow at that coefficient. Each is warned with the likely causes.
TEST_F(CalibrationTest, AFitAtABoundOfItsSearchOrWithALargeRmsIsWarned) {
    const auto gauged = [](double k, std::vector<double> depths, double raisedBy) {
        std::vector<tallorn::Gauging> gaugings;
        std::uint64_t line = 2;
        for (const double h : depths) {
            gaugings.push_back({trapezoidDischarge(k, h), h + raisedBy, h + raisedBy, line++});
        }
        return gaugings;
    };
    // The discharge and the water surface of the gaugings of the fixture, swapped.
    std::vector<tallorn::Gauging> swapped;
    for (const tallorn::Gauging& g : field.gaugings) {
        swapped.push_back({g.wse, g.discharge, g.discharge, g.line});
    }
    const struct Case {
        const char* name;
        std::vector<tallorn::Gauging> gaugings;
        double k;          // where the fit ends
        const char* bound; // the phrase of the bound, or nothing
        bool scattered;    // the RMS lies above 0.3 m
    } cases[] = {
        // Stages on a gauge whose zero lies 2 m below the datum of the survey: every gauged
        // surface stands above what k = 5 gives.
        {"stages for elevations", gauged(gaugedK, {0.3, 0.4, 0.5}, 2.0), 5.0,
         "k = 5 m^(1/3)/s is the lower bound of the search (5 to 100 m^(1/3)/s)", true},
        {"swapped columns", swapped, 5.0, "is the lower bound", true},
        // Gauged at k = 150: every gauged surface lies below what k = 100 gives.
        {"smoother than the search", gauged(150.0, {0.2, 0.3, 0.4, 0.5}, 0.0), 100.0,
         "k = 100 m^(1/3)/s is the upper bound of the search", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldData gaugings = field;
        gaugings.gaugings = c.gaugings;
        const FitResult fit = tallorn::calibration::fitSection(dir.string(), {}, gaugings);
        ASSERT_EQ(fit.laws.size(), 2U);
        EXPECT_EQ(fit.laws[0].kMain, c.k);
        double sumOfSquares = 0.0;
        for (const tallorn::Gauging& g : c.gaugings) {
            const double residual = trapezoidDepth(c.k, g.discharge) - g.wse;
            sumOfSquares += residual * residual;
        }
        const double rms = std::sqrt(sumOfSquares / static_cast<double>(c.gaugings.size()));
        EXPECT_NEAR(fit.laws[0].residuals.rms, rms, 1e-6);
        EXPECT_EQ(rms > 0.3, c.scattered) << rms;
        ASSERT_EQ(fit.warnings.size(), 1U);
        const std::string& warning = fit.warnings[0];
        EXPECT_NE(warning.find("fitted to the gaugings of gaugings.txt is doubtful"),
                  std::string::npos)
            << warning;
        EXPECT_NE(warning.find(c.bound), std::string::npos) << warning;
        EXPECT_EQ(warning.find("the RMS of its water-surface residuals is ") != std::string::npos,
                  c.scattered)
            << warning;
        for (const char* cause : {"stages given as water-surface elevations", "--stage-datum",
                                  "swapped columns", "the gaugings are those of this section"}) {
            EXPECT_NE(warning.find(cause), std::string::npos) << warning;
        }
        // The page's section of the field data shows it.
        const std::string html = tallorn::report::fieldDataSection(fit, gaugings).html;
        const std::size_t list = html.find("<div class=\"warnings\" id=\"field-warnings\">");
        ASSERT_NE(list, std::string::npos);
        EXPECT_NE(html.find("<li>the constant main-channel coefficient fitted", list),
                  std::string::npos);
    }
}

// The main channel on the right bank, from station 8 (0.5 m) to 9.5 (1.25 m): gauged below
// 0.5 m it is dry, and the variable-power equation has no radius to follow. The constant law is
// still fitted, and its surfaces are those of uniform flow in the trapezoid at the banks' k = 30,
// whatever the main channel's coefficient; its rows stay on the page, and the vpe's is a reason.
TEST_F(CalibrationTest, ADryMainChannelLeavesTheConstantLawAndSaysWhyTheVpeIsNotComputed) {
    std::ofstream(dir / "crosssection2.dat") << "h\nzones -1 11 8 9.5\n";
    FieldData dry;
    dry.gaugingsFile = "gaugings.txt";
    dry.samplesFile = "samples.txt";
    std::uint64_t line = 2;
    for (const double h : {0.2, 0.3, 0.4}) {
        dry.gaugings.push_back({trapezoidDischarge(30.0, h), h, h, line});
        dry.samples.push_back({trapezoidDischarge(30.0, h), 0.01, line++});
    }
    const FitResult fit = tallorn::calibration::fitSection(dir.string(), {}, dry);
    ASSERT_EQ(fit.laws.size(), 2U);
    const auto& constant = fit.laws[0];
    const auto& vpe = fit.laws[1];
    EXPECT_EQ(constant.failure, "");
    ASSERT_EQ(constant.wse.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(constant.wse[i], dry.gaugings[i].wse, 1e-6) << i;
    }
    EXPECT_EQ(constant.scores.size(), fit.formulas.size());
    EXPECT_EQ(vpe.name, "vpe");
    EXPECT_EQ(vpe.failure.rfind("the main channel is dry at the largest gauging, ", 0), 0U)
        << vpe.failure;
    EXPECT_TRUE(vpe.wse.empty() && vpe.loads.empty() && vpe.scores.empty() && vpe.curve.empty());

    const std::string html = tallorn::report::fieldDataSection(fit, dry).html;
    const std::size_t table = html.find("<table id=\"field-scores\"");
    ASSERT_NE(table, std::string::npos);
    ASSERT_GE(fit.formulas.size(), 1U);
    EXPECT_EQ(rowCells(html, table, "constant", fit.formulas[0]->name).size(), 12U);
    EXPECT_NE(html.find("<tr><td>vpe</td><td colspan=\"11\">not computed: the main channel is dry",
                        table),
              std::string::npos);
    EXPECT_EQ(html.find("rating-vpe"), std::string::npos);
    EXPECT_NE(html.find("rating-constant"), std::string::npos);
}

TEST_F(CalibrationTest, RefusesASampleOutsideTheRatingCurveNamingItsLine) {
    field.samples.push_back({1e6, 1.0, 7});
    try {
        tallorn::calibration::fitSection(dir.string(), {}, field);
        FAIL() << "a discharge of 1e6 m3/s was accepted";
    } catch (const tallorn::Failure& failure) {
        EXPECT_EQ(failure.kind(), tallorn::FailureKind::rejectedInput);
        EXPECT_NE(failure.message().find("samples.txt, line 7: the discharge 1e+06 m3/s"),
                  std::string::npos)
            << failure.message();
    }
}

} // namespace

namespace calibrated {

// A formula of the test's own, outside the registry: per unit width 0.3 (h - critical) on every
// strip deeper than its critical value, a depth (m). Calibrated through the study's section as
// the registry's formulas are, its factor reaches the critical value through its own rate
// function: samples that are its capacity at half its critical value give back the factor 0.5.
tallorn::StripRate depthExcessRate(const tallorn::Bed& /*bed*/, double /*slope*/, double critical) {
    return [critical](const tallorn::StripFlow& strip) {
        const double excess = strip.depth - critical;
        return tallorn::StripRates{excess > 0.0 ? 0.3 * excess : 0.0, 0.0};
    };
}

const tallorn::FormulaInfo depthExcess = {"dx",
                                          "depth excess",
                                          "a test of the calibration",
                                          0.4,
                                          {},
                                          false,
                                          false,
                                          "#000000",
                                          tallorn::tabulatedCritical,
                                          depthExcessRate};

} // namespace calibrated

TEST_F(CalibrationTest, AFormulaOutsideTheRegistryIsCalibratedThroughItsCriticalValue) {
    const tallorn::SectionStudy study(dir.string(), {});
    tallorn::StudyFormula formula;
    formula.info = &calibrated::depthExcess;
    formula.run = {&calibrated::depthExcess, {}, slope, 0.4, 0.05};
    formula.rate = calibrated::depthExcessRate({}, slope, 0.4);
    std::vector<tallorn::BedloadSample> samples;
    std::uint64_t line = 2;
    for (const double h : {0.5, 0.7, 0.9, 1.1, 1.3}) {
        samples.push_back({trapezoidDischarge(gaugedK, h), 0.0, line++});
    }
    std::vector<double> discharges;
    for (const auto& s : samples) {
        discharges.push_back(s.discharge);
    }
    const auto states = tallorn::calibration::sampleStates(study, discharges);
    const auto capacities = tallorn::calibration::factorCapacities(study, formula, states);
    std::vector<double> loads;
    capacities(0.5, loads);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_GT(loads[i], 0.0);
        samples[i].load = loads[i];
    }
    // The formula as published moves less: its capacities lie below the samples.
    std::vector<double> published;
    capacities(1.0, published);
    EXPECT_LT(published.back(), loads.back());
    const std::vector<tallorn::calibration::Calibrated> fits =
        tallorn::calibration::calibrateFormula(capacities,
                                               tallorn::calibration::sampleSet(samples));
    ASSERT_TRUE(fits[1].fitted()) << fits[1].failure;
    EXPECT_NEAR(fits[1].factor / 0.5, 1.0, 1e-4);
}

// With samples the fit calibrates every formula under both laws, and fit-calibration.csv has
// one row per law, formula and calibration and one for the power law, with the columns of the
// file.
TEST_F(CalibrationTest, TheCalibrationTableHoldsEveryLawFormulaAndCalibration) {
    FieldData sampled = field;
    std::uint64_t line = 2;
    const char* days[] = {"2000-05-01", "2000-05-01", "2000-05-02", "2000-05-03"};
    for (const double h : {0.8, 1.0, 1.1, 1.2}) {
        sampled.samples.push_back(
            {trapezoidDischarge(gaugedK, h), 0.02 * std::pow(h, 4.0), line, days[line - 2]});
        ++line;
    }
    const FitResult fit = tallorn::calibration::fitSection(dir.string(), {}, sampled);
    ASSERT_TRUE(fit.calibrated);
    EXPECT_EQ(fit.sampleSet.groups, 3U);
    const auto rows = tallorn::calibration::calibrationRows(fit);
    ASSERT_EQ(rows.size(), 2 * fit.formulas.size() * 3 + 1);
    EXPECT_EQ(rows.back().name(), "power");
    EXPECT_EQ(rows.front().name(), std::string("constant/") + fit.formulas[0]->slug + "/none");
    const tallorn::CsvTable table = tallorn::calibration::calibrationTable(fit);
    EXPECT_EQ(table.columns(), (std::vector<std::string>{"law",
                                                         "formula",
                                                         "calibration",
                                                         "k_main",
                                                         "d84_mm",
                                                         "grain_sizes_file",
                                                         "factor",
                                                         "scale",
                                                         "a",
                                                         "b",
                                                         "at_bound",
                                                         "smearing_factor",
                                                         "samples",
                                                         "measured_zeros",
                                                         "groups",
                                                         "smallest_sampled_discharge_m3s",
                                                         "largest_sampled_discharge_m3s",
                                                         "within_factor_2_in",
                                                         "within_factor_10_in",
                                                         "median_log10_ratio_in",
                                                         "rms_log10_ratio_in",
                                                         "within_factor_2_out",
                                                         "within_factor_10_out",
                                                         "median_log10_ratio_out",
                                                         "rms_log10_ratio_out",
                                                         "weight",
                                                         "stack_smearing_factor",
                                                         "chooses",
                                                         "section_fingerprint"}));
    // Every row, then the stack and the best row.
    EXPECT_EQ(table.rows(), rows.size() + 2);
    // The vpe rows carry the law's D84, here d90 = 64 mm.
    const std::string text = table.text();
    EXPECT_NE(
        text.find("\nvpe,mpm,factor," + tallorn::roundTripNumber(fit.laws[1].kMain) + ",64,,"),
        std::string::npos)
        << text;
    // Each of the three days left out leaves two discharges or more with a positive load: the
    // power law is scored in all three folds.
    EXPECT_TRUE(fit.power.fitted());
    EXPECT_EQ(fit.power.groupsScored, 3U);
    EXPECT_TRUE(tallorn::calibration::bestCalibration(rows).has_value());
}

// Samples that all caught nothing have no floor and nothing to calibrate to: the fit is still
// scored, and the calibration table holds its header alone.
// The two laws fitted side by side on several threads give the fit of one thread: the same
// calibration table (every law, formula and method, to the last digit written), the same
// coefficients, ratings and warnings.
TEST_F(CalibrationTest, ThreadsGiveTheFitOfOne) {
    FieldData sampled = field;
    std::uint64_t line = 2;
    const char* days[] = {"2000-05-01", "2000-05-01", "2000-05-02", "2000-05-03"};
    for (const double h : {0.8, 1.0, 1.1, 1.2}) {
        sampled.samples.push_back(
            {trapezoidDischarge(gaugedK, h), 0.02 * std::pow(h, 4.0), line, days[line - 2]});
        ++line;
    }
    const tallorn::calibration::SectionFit section(dir.string(), {});
    const FitResult one = section.fit(sampled, 1);
    ASSERT_TRUE(one.calibrated);
    ASSERT_EQ(one.laws.size(), 2U);
    const std::string table = tallorn::calibration::calibrationTable(one).text();
    for (const unsigned threads : {2U, 3U, 5U}) {
        const FitResult many = section.fit(sampled, threads);
        EXPECT_EQ(tallorn::calibration::calibrationTable(many).text(), table)
            << threads << " threads";
        ASSERT_EQ(many.laws.size(), 2U);
        for (std::size_t l = 0; l < 2; ++l) {
            EXPECT_EQ(many.laws[l].kMain, one.laws[l].kMain) << threads << " threads";
            EXPECT_EQ(many.laws[l].failure, one.laws[l].failure);
        }
        EXPECT_EQ(many.warnings, one.warnings);
        EXPECT_EQ(many.ratings, one.ratings);
    }
}

TEST_F(CalibrationTest, SamplesOfNoPositiveLoadLeaveNothingToCalibrate) {
    FieldData sampled = field;
    sampled.samples.push_back({trapezoidDischarge(gaugedK, 0.8), 0.0, 2});
    sampled.samples.push_back({trapezoidDischarge(gaugedK, 1.0), 0.0, 3});
    const FitResult fit = tallorn::calibration::fitSection(dir.string(), {}, sampled);
    EXPECT_FALSE(fit.calibrated);
    EXPECT_TRUE(std::isnan(fit.sampleSet.floor));
    EXPECT_EQ(fit.measuredZeros, 2U);
    EXPECT_TRUE(fit.laws[0].calibrations.empty());
    EXPECT_TRUE(tallorn::calibration::calibrationRows(fit).empty());
    EXPECT_EQ(tallorn::calibration::calibrationTable(fit).rows(), 0U);
}
