// The reader of fit-calibration.csv: the rows it takes back and what it refuses, with the file,
// the line, the column and the value.
#include "io/tables/calibration_file.hpp"

#include "core/transport/registry.hpp"
#include "tests/util/refusal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

constexpr const char* fileName = "fit-calibration.csv";

// A line of the table: the cells given by column, every other cell empty.
std::string line(const std::map<std::string, std::string>& cells) {
    // Cells are laid out in the order of calibrationColumns(), not in the map's alphabetical
    // order, so that they stand under the names of header(). A key that is no column is dropped
    // without notice, and its intended cell stays empty.
    std::string text;
    const std::vector<std::string>& columns = calibrationColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto found = cells.find(columns[i]);
        // Values go in as they are: one that holds a comma must bring its own quotes, or it would
        // split in two and the row would have 29 fields instead of 28.
        text += (i == 0 ? "" : ",") + (found == cells.end() ? "" : found->second);
    }
    return text + "\n";
}

// The names come from the same list as the cells of line(), so a new column reaches both. The
// expected message for a short row spells out 28 fields and would then need the new count.
std::string header() {
    std::string text;
    for (const std::string& column : calibrationColumns()) {
        text += (text.empty() ? "" : ",") + column;
    }
    return text + "\n";
}

// A complete row that the reader takes. The refusal cases built on it change one cell at a time,
// so it has to stay valid, or they would be refused for some other reason than the one they test.
const std::map<std::string, std::string> constantFactorScale = {
    {"law", "constant"},
    {"formula", "mpm"},
    {"calibration", "factor+scale"},
    {"k_main", "24.2"},
    {"factor", "0.35"},
    {"scale", "0.0025"},
    {"at_bound", "no"},
    {"smearing_factor", "1.5"},
    {"largest_sampled_discharge_m3s", "30.8654"},
    {"rms_log10_ratio_out", "0.397"}};
const std::map<std::string, std::string> power = {{"calibration", "power"},
                                                  {"a", "4.86e-06"},
                                                  {"b", "3.54"},
                                                  {"smearing_factor", "1.3"},
                                                  {"rms_log10_ratio_out", "0.31"}};

// The table comes from memory. The name passed along is what the refusals begin with, so expected
// messages are built from fileName too.
CalibrationFile read(const std::string& text) {
    std::istringstream in(text);
    return readCalibration(in, fileName);
}

// `base` with the cells of `changes` replaced (an empty value empties the cell).
std::map<std::string, std::string> with(std::map<std::string, std::string> base,
                                        const std::map<std::string, std::string>& changes) {
    // `base` is a copy, so the shared rows above stay unchanged for the next test. A column that
    // `base` lacks is added, as the weight is.
    for (const auto& [column, value] : changes) {
        base[column] = value;
    }
    return base;
}

TEST(CalibrationFile, ReadsTheRowsAsTheFitWritesThem) {
    const std::string vpeSurface = line({{"law", "vpe"},
                                         {"formula", "wc2003"},
                                         {"calibration", "factor"},
                                         {"k_main", "23.0"},
                                         {"d84_mm", "178.3"},
                                         {"grain_sizes_file", "\"curves/big wood, surface.txt\""},
                                         {"factor", "0.8"},
                                         {"rms_log10_ratio_out", "0.5"}});
    // Four rows give three entries: the one that says "not computed" in its second field is left
    // out. It still needs the full width: its two fields hold one comma, and 28 - 2 = 26 more
    // commas make 28 fields.
    const CalibrationFile file =
        read(header() + line(constantFactorScale) + vpeSurface +
             "vpe,\"not computed: the main channel is dry\"" +
             std::string(calibrationColumns().size() - 2, ',') + "\n" + line(power));
    ASSERT_EQ(file.rows.size(), 3u);
    const CalibrationEntry& scaled = file.rows[0];
    EXPECT_EQ(scaled.name(), "constant/mpm/factor+scale");
    EXPECT_EQ(scaled.line, 2u);
    EXPECT_EQ(scaled.kMain, 24.2);
    EXPECT_EQ(scaled.factor, 0.35);
    EXPECT_EQ(scaled.scale, 0.0025);
    EXPECT_EQ(scaled.smearing, 1.5);
    EXPECT_EQ(scaled.largestSampledDischarge, 30.8654);
    // An empty number is read as NaN, which is unequal even to itself, so it is tested with isnan
    // and not with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(scaled.d84Mm));
    const CalibrationEntry& surface = file.rows[1];
    EXPECT_EQ(surface.name(), "vpe/wc2003/factor");
    EXPECT_EQ(surface.d84Mm, 178.3);
    EXPECT_EQ(surface.grainSizesFile, "curves/big wood, surface.txt");
    EXPECT_TRUE(std::isnan(surface.scale));
    const CalibrationEntry& rating = file.rows[2];
    EXPECT_EQ(rating.name(), "power");
    EXPECT_EQ(rating.a, 4.86e-06);
    EXPECT_EQ(rating.b, 3.54);
    // Addresses are compared: named() and best() must point at the entry inside file.rows, not at
    // an equal copy. Such a pointer is good only while `file` lives and its rows stay where they
    // are. A name that no row has gives nullptr.
    EXPECT_EQ(file.named("power"), &file.rows[2]);
    EXPECT_EQ(file.named("vpe/mpm/none"), nullptr);
    // The best out of sample: the power law, or without it the formula's row.
    EXPECT_EQ(file.best([](const CalibrationEntry&) { return true; }), &file.rows[2]);
    // With the power row filtered out, the scores left are 0.397 and 0.5, and the lower one wins.
    EXPECT_EQ(
        file.best([](const CalibrationEntry& r) { return r.method != CalibrationMethod::power; }),
        &file.rows[0]);
}

// The stack and the best row are read back with the weights of the rows, and neither is ever
// the row of the lowest score out of sample, however low theirs.
TEST(CalibrationFile, TheStackAndTheBestRowAreReadAndNeverTheBest) {
    // The stack's 0.01 and the best row's 0.02 are below both fitted rows, so a best() that looked
    // at the score alone would return rows[2]. It has to pass over these two kinds and decide
    // between 0.397 and 0.31.
    const CalibrationFile file = read(
        header() +
        line(with(constantFactorScale, {{"weight", "0.4"}, {"stack_smearing_factor", "1.5"}})) +
        line(with(power, {{"weight", "0.6"}, {"stack_smearing_factor", "1.3"}})) +
        line({{"calibration", "stack"}, {"weight", "1"}, {"rms_log10_ratio_out", "0.01"}}) +
        line({{"calibration", "best"}, {"chooses", "power"}, {"rms_log10_ratio_out", "0.02"}}));
    ASSERT_EQ(file.rows.size(), 4U);
    EXPECT_EQ(file.rows[0].weight, 0.4);
    EXPECT_EQ(file.rows[1].stackSmearing, 1.3);
    EXPECT_EQ(file.rows[2].name(), "stack");
    EXPECT_EQ(file.rows[3].chooses, "power");
    const CalibrationEntry* best = file.best([](const CalibrationEntry&) { return true; });
    // Ends the test on null, because the next line dereferences the pointer.
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->name(), "power");
}

TEST(CalibrationFile, ARowNotFittedIsReadAndNeverTheBest) {
    // With factor, scale and smearing factor all empty the row is read as not fitted, whereas an
    // empty smearing factor beside a given factor and scale is refused in the table below. The row
    // keeps its score of 0.397, lower than the 3.2 of the other, so best() must skip it for not
    // being fitted.
    const CalibrationFile file = read(
        header() +
        line(with(constantFactorScale,
                  {{"factor", ""}, {"scale", ""}, {"smearing_factor", ""}, {"at_bound", ""}})) +
        line({{"law", "constant"},
              {"formula", "mpm"},
              {"calibration", "none"},
              {"k_main", "24.2"},
              {"rms_log10_ratio_out", "3.2"}}));
    ASSERT_EQ(file.rows.size(), 2u);
    EXPECT_FALSE(file.rows[0].fitted());
    EXPECT_EQ(file.best([](const CalibrationEntry&) { return true; }), &file.rows[1]);
}

// A formula the registry does not hold is refused with every slug it holds, in its order; every
// slug it holds is read.
TEST(CalibrationFile, AFormulaIsOneOfTheRegistrysSlugs) {
    // Joined in the way the message joins them: three slugs would give "a, b or c", the last one
    // taking " or " in place of the comma.
    std::string slugs;
    const std::vector<const FormulaInfo*>& all = allFormulas();
    for (std::size_t i = 0; i < all.size(); ++i) {
        slugs += (i == 0 ? "" : i + 1 == all.size() ? " or " : ", ") + std::string(all[i]->slug);
        // The base row has no grain_sizes_file, and a formula that reads a surface curve, such as
        // parker1990, is refused without one. So only formulas of this bed kind are read back
        // here.
        if (all[i]->beds == Beds::bareAndArmour) {
            const CalibrationFile file =
                read(header() + line(with(constantFactorScale, {{"formula", all[i]->slug}})));
            ASSERT_EQ(file.rows.size(), 1u) << all[i]->slug;
            EXPECT_EQ(file.rows[0].formula, all[i]->slug);
        }
    }
    // The expected list is built from the registry itself and would shrink along with it
    // unnoticed, so four slugs are looked up by name.
    for (const char* slug : {"mpm", "vaw", "wc2003", "recking2013"}) {
        EXPECT_NE(slugs.find(slug), std::string::npos) << slug;
    }
    EXPECT_EQ(refusalOf([&] {
                  read(header() + line(with(constantFactorScale, {{"formula", "einstein"}})));
              }),
              std::string(fileName) + ", line 2: the formula \"einstein\" names no formula; use " +
                  slugs);
}

// A D84 of a vpe row below 1 mm on a bed of dm 2 mm or more is a D84 in metres: the row is
// named with its line and what to write; a fine bed, a D84 in mm and a constant row pass.
TEST(CalibrationFile, AD84InMetresOnAGravelBed) {
    const std::map<std::string, std::string> vpe =
        with(constantFactorScale, {{"law", "vpe"}, {"k_main", ""}, {"d84_mm", "0.184"}});
    // Reading takes a D84 of 0.184 without complaint. The unit is judged separately by
    // calibrationUnitFault(), which needs the dm as well.
    const CalibrationFile rows = read(header() + line(constantFactorScale) + line(vpe));
    // The two sizes differ in unit: a dmMetres of 0.136 is 136 mm, while a d84Mm of 0.184 is
    // already in mm. The cases stand close to the limits: a dm of exactly 2 mm is still checked,
    // 1.5 mm is not, and a D84 of exactly 1 mm passes. An empty `fault` means that the row passes.
    const struct {
        const char* what;
        double dmMetres;
        double d84Mm; // of the vpe row
        std::string fault;
    } cases[] = {
        {"a gravel bed", 0.136, 0.184,
         std::string(fileName) +
             ", line 3: d84_mm 0.184 of the calibration \"vpe/mpm/factor+scale\" is read in mm: "
             "a D84 of 0.184 mm is silt, below the dm of 136 mm of the flow data; write D84 in "
             "mm (a gravel bed's is tens to hundreds), or give --accept-units to take it as read"},
        {"dm of 2 mm", 0.002, 0.5,
         std::string(fileName) +
             ", line 3: d84_mm 0.5 of the calibration \"vpe/mpm/factor+scale\" is read in mm: a "
             "D84 of 0.5 mm is silt, below the dm of 2 mm of the flow data; write D84 in mm (a "
             "gravel bed's is tens to hundreds), or give --accept-units to take it as read"},
        {"a sand bed", 0.0015, 0.184, ""},
        {"a D84 in mm", 0.136, 184, ""},
        {"a D84 of 1 mm", 0.136, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CalibrationFile changed = rows;
        changed.rows.back().d84Mm = c.d84Mm;
        EXPECT_EQ(calibrationUnitFault(changed, c.dmMetres), c.fault);
    }
}

// `what` labels the case when it fails. `text` is a std::string because the tables are joined at
// run time.
struct Refused {
    const char* what;
    std::string text;
    const char* message; // the whole message after "fit-calibration.csv"
};

class CalibrationFileRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(CalibrationFileRefuses, NamingTheLineAndTheValue) {
    const Refused& c = GetParam();
    EXPECT_EQ(refusalOf([&] { read(c.text); }), std::string(fileName) + c.message) << c.what;
}

// Built before main() runs. constantFactorScale is defined above it in the same file and so is
// initialised first; calibrationColumns() must be usable that early as well.
const std::string row = line(constantFactorScale);

INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationFileRefuses,
    ::testing::Values(
        Refused{"empty", "", " holds no header and no calibration"},
        Refused{"header only", header(), " holds no calibration"},
        Refused{"a column missing", "law,formula,calibration\nconstant,mpm,none\n",
                ", line 1: the header has no column \"k_main\": this is not a "
                "fit-calibration.csv of tallorn fit --samples"},
        Refused{"a column twice", "law," + header() + row,
                ", line 1: the header names the column \"law\" twice"},
        Refused{"a field short", header() + "constant,mpm,none\n",
                ", line 2: expected 28 fields as the header names, found 3"},
        Refused{"an open quote", header() + "\"constant,mpm\n",
                ", line 2: a field opens a quote that does not close on its line"},
        Refused{"an unknown law", header() + line(with(constantFactorScale, {{"law", "manning"}})),
                ", line 2: the law \"manning\" is not constant or vpe"},
        Refused{"an unknown calibration",
                header() + line(with(constantFactorScale, {{"calibration", "scale"}})),
                ", line 2: the calibration \"scale\" is not none, factor, factor+scale, power, "
                "stack or best"},
        Refused{"a weight above 1", header() + line(with(power, {{"weight", "1.5"}})),
                ", line 2: the weight \"1.5\" is not a weight from 0 to 1"},
        Refused{"a stack with a parameter",
                header() + line(power) + line({{"calibration", "stack"}, {"a", "2"}}),
                ", line 3: the a \"2\" stands where the stack row has none: it chooses among "
                "the rows"},
        Refused{"a best row that chooses nothing",
                header() + line(power) + line({{"calibration", "best"}}),
                ", line 3: the chooses is empty: the best row names the row it chooses"},
        Refused{"a best row that chooses no row",
                header() + line(power) +
                    line({{"calibration", "best"}, {"chooses", "vpe/mpm/none"}}),
                ", line 3: the chooses \"vpe/mpm/none\" of the best row names no row of "
                "fit-calibration.csv"},
        Refused{"a word for a number",
                header() + line(with(constantFactorScale, {{"k_main", "twenty"}})),
                ", line 2: the k_main \"twenty\" is not a finite number"},
        Refused{"a decimal comma",
                header() + line(with(constantFactorScale, {{"factor", "\"0,35\""}})),
                ", line 2: the factor \"0,35\" is not a finite number"},
        Refused{"a negative scale",
                header() + line(with(constantFactorScale, {{"scale", "-0.0025"}})),
                ", line 2: the scale \"-0.0025\" is not above zero"},
        Refused{"no coefficient of the constant law",
                header() + line(with(constantFactorScale, {{"k_main", ""}})),
                ", line 2: the k_main is empty: the constant law's main-channel coefficient is "
                "its roughness"},
        Refused{"vpe without D84", header() + line(with(constantFactorScale, {{"law", "vpe"}})),
                ", line 2: the d84_mm is empty: the variable-power law follows the hydraulic "
                "radius relative to D84"},
        Refused{"a surface formula without its curve",
                header() + line(with(constantFactorScale, {{"formula", "parker1990"}})),
                ", line 2: the grain_sizes_file is empty: parker1990 reads a surface grain-size "
                "curve"},
        Refused{"factor+scale without its smearing factor",
                header() + line(with(constantFactorScale, {{"smearing_factor", ""}})),
                ", line 2: the smearing_factor is empty: a load of factor+scale is multiplied by "
                "its smearing factor"},
        Refused{"a scale on a factor alone",
                header() + line(with(constantFactorScale, {{"calibration", "factor"}})),
                ", line 2: the scale \"0.0025\" stands where a factor alone has none"},
        Refused{"a power law on a law", header() + line(with(power, {{"law", "constant"}})),
                ", line 2: the law \"constant\" stands where the power law of the samples has "
                "none"},
        Refused{"a power law without b", header() + line(with(power, {{"b", ""}})),
                ", line 2: the b is empty: the power law needs a and b together"},
        Refused{"a power law without smearing",
                header() + line(with(power, {{"smearing_factor", ""}})),
                ", line 2: the smearing_factor is empty: a load of the power law is a Q^b times "
                "its smearing factor"},
        Refused{"an exponent of infinity", header() + line(with(power, {{"b", "inf"}})),
                ", line 2: the b \"inf\" is not a finite number"},
        Refused{"a row twice", header() + row + "# again\n" + row,
                ", line 4: the calibration \"constant/mpm/factor+scale\" was given on line 2 "
                "already"}));

} // namespace
} // namespace tallorn
