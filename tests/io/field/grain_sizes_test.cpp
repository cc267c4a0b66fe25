/*
 * Feeds grain-size tables to readGrainSizes as in-memory text and checks the curve that comes back
 * or the exact message of the refusal. Accepted tables are checked by their points, after the
 * sizes have been converted to mm. Refused ones are compared with the whole message, file name and
 * line number included, so a change of wording in the reader fails here. Two tests go through
 * readGrainSizesFile instead: one with a path that does not exist, one with the Big Wood River
 * example on disk.
 */
#include "io/field/grain_sizes.hpp"

#include "util/error.hpp"

#include "tests/util/refusal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace tallorn {
namespace {

// The name passed here reaches the messages, which is why the expected refusals begin with
// grains.txt though no such file is opened.
GrainSizeCurve curveOf(const std::string& text) {
    std::istringstream in(text);
    return readGrainSizes(in, "grains.txt");
}

TEST(GrainSizeReader, TakesCommentsBlankLinesCrLfAndEverySeparator) {
    // A comma between two numbers separates them: "16,75" is 16 mm at 75 %. The last row also
    // covers a leading plus sign and an exponent, 1e2 being 100 %.
    const GrainSizeCurve curve = curveOf("# pebble count\nsize_mm percent_finer\n\n"
                                         "  # a note\n1\t0\r\n4, 25\n16,75\n+64   1e2\n");
    ASSERT_EQ(curve.points().size(), 5U); // and 2 mm
    const double size[] = {1, 2, 4, 16, 64};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(curve.points()[i].sizeMm, size[i]);
    }
    EXPECT_EQ(curve.points().back().percentFiner, 100.0);
}

TEST(GrainSizeReader, ReadsAFileWithoutHeader) {
    // The first line already holds numbers and must be kept as data: skipped as a header, it would
    // leave a curve starting at 25 %, which is refused.
    EXPECT_EQ(curveOf("1 0\n4 25\n16 100\n").points().front().sizeMm, 1.0);
}

TEST(GrainSizeReader, RefusesWithFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Line numbers count headers, blank lines and comments, and a bad end is reported at the last
    // row of data, not at a comment after it. The size count is of the rows given: 1 and 4 mm are
    // refused as two sizes although 2 mm lies between them. "2,5 50" is a decimal comma because
    // splitting at the comma would give three values.
    const Case cases[] = {
        {"size pf\n1 0\n4 50\n4 100\n", "grains.txt, line 4: the sizes must rise: 4 mm after 4 mm"},
        {"size pf\n1 0\n4 60\n8 50\n16 100\n",
         "grains.txt, line 4: the percent finer falls: 50 % after 60 %"},
        {"size pf\n1 5\n4 50\n8 100\n",
         "grains.txt, line 2: the curve must start at 0 % finer, its finest size being the lower "
         "bound of its finest class: found 5 %"},
        {"size pf\n1 0\n4 50\n8 99.4\n# end\n",
         "grains.txt, line 4: the curve must end at 100 % finer (99.5 to 100.5 %): found 99.4 %"},
        {"size pf\n1 0\n4 50\n8 100.6\n",
         "grains.txt, line 4: the curve must end at 100 % finer (99.5 to 100.5 %): found 100.6 %"},
        {"size pf\n1 0\n\n4 100\n",
         "grains.txt, line 4: a curve needs at least three sizes, two classes: found 2"},
        {"size pf\n1 0\n4 abc\n8 100\n",
         "grains.txt, line 3: cannot read the percent finer as a number: found \"abc\""},
        {"size pf\n1 0\n4 50\nsand 100\n",
         "grains.txt, line 4: cannot read the size in mm as a number: found \"sand\""},
        {"size pf\n1 0\n2,5 50\n8 100\n",
         "grains.txt, line 3: decimal comma in \"2,5\": write numbers with a decimal point"},
        {"size pf\n0 0\n4 50\n8 100\n",
         "grains.txt, line 2: the size must be a positive number of mm: found 0"},
        {"size pf\n-1 0\n4 50\n8 100\n",
         "grains.txt, line 2: the size must be a positive number of mm: found -1"},
        {"size pf\n1 0\n4 50\n20000 100\n",
         "grains.txt, line 4: a size of 20000 mm is above 10,000 mm (10 m), larger than any grain "
         "of a bed: write sizes in mm"},
        {"size pf\n1 0\n4 50 60\n8 100\n",
         "grains.txt, line 3: expected two values (size in mm, percent finer), found 3: "
         "\"4 50 60\""},
        {"size pf\n1 0\n4 inf\n8 100\n",
         "grains.txt, line 3: the percent finer is not a finite number: found \"inf\""},
        {"size pf\n1 0\n1e999 50\n", "grains.txt, line 3: the size in mm is out of the range of a "
                                     "double: found \"1e999\""},
        {"# nothing\nsize pf\n", "grains.txt holds no grain size"},
        {"", "grains.txt holds no grain size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(refusalOf([&] { curveOf(c.text); }), c.message);
    }
}

TEST(GrainSizeReader, CannotOpenAMissingFile) {
    // Caught by hand rather than through refusalOf, so that the kind of the failure is checked
    // along with its message.
    try {
        readGrainSizesFile("no/such/grains.txt");
        ADD_FAILURE() << "opened";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::cannotOpen);
        EXPECT_EQ(failure.message(), "Unable to open no/such/grains.txt");
    }
}

// The surface pebble count of Big Wood River: the data's README gives D50 about 147 mm and D90
// about 184 mm, both in the class from 128 to 195 mm.
TEST(GrainSizeReader, ReadsTheBigWoodRiverSurface) {
    const GrainSizeCurve curve = readGrainSizesFile(std::string(TALLORN_EXAMPLES_DIR) +
                                                    "/big-wood-river/surface-grain-sizes.txt");
    // The tolerance of half a millimetre matches figures given to the whole millimetre.
    EXPECT_NEAR(curve.statistics().d50Mm, 147, 0.5);
    EXPECT_NEAR(curve.statistics().d90Mm, 184, 0.5);
    EXPECT_EQ(curve.points().front().sizeMm, 0.125);
    EXPECT_EQ(curve.points().back().sizeMm, 195.0);
    EXPECT_EQ(curve.points().size(), 13U); // 2 mm is one of its sizes
}

} // namespace
} // namespace tallorn

namespace tallorn {
namespace {

// The header names the unit of the sizes; a size below 0.01 mm, the sign of sizes in m read as
// mm, is refused unless accepted.
TEST(GrainSizeReader, ReadsTheUnitOfTheSizesFromTheHeader) {
    // Each row is worked to mm: 0.000125 m x 1000, 0.0125 cm x 10 and 125 um / 1000 all give
    // 0.125, and 0.01 ft x 304.8 gives 3.048. The last row starts with a UTF-8 byte order mark and
    // has no header; its literal is split because the digits after \xBF would otherwise be read as
    // part of the escape.
    const struct {
        const char* text;
        double finestMm;
        double coarsestMm;
    } rows[] = {
        {"size_m percent_finer\n0.000125 0\n0.002 50\n0.195 100\n", 0.125, 195.0},
        {"D (cm), % finer\n0.0125, 0\n0.2, 50\n19.5, 100\n", 0.125, 195.0},
        {"size_um pf\n125 0\n2000 50\n195000 100\n", 0.125, 195.0},
        {"size_ft pf\n0.01 0\n0.1 50\n1 100\n", 3.048, 304.8},
        {"size_mm pf\n0.125 0\n2 50\n195 100\n", 0.125, 195.0},
        {"\xEF\xBB\xBF"
         "0.125 0\n2 50\n195 100\n",
         0.125, 195.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const GrainSizeCurve curve = curveOf(row.text);
        ASSERT_EQ(curve.points().size() >= 3, true);
        // Compared to within a few units in the last place, since the conversion to mm may round.
        EXPECT_DOUBLE_EQ(curve.points().front().sizeMm, row.finestMm);
        EXPECT_DOUBLE_EQ(curve.points().back().sizeMm, row.coarsestMm);
    }
    // The header names no unit, so 0.000125 is taken as mm and falls below the 0.01 mm limit.
    const std::string inMetres = "size percent_finer\n0.000125 0\n0.002 50\n0.195 100\n";
    EXPECT_EQ(refusalOf([&] { curveOf(inMetres); }),
              "grains.txt, line 2: a grain size of 0.000125 mm is finer than 0.01 mm: if the sizes "
              "are in m, name the unit in the header (size_m); or give --accept-units to take "
              "them as read");
    // Accepting the units lifts the refusal but does not rescale: the size stays 0.000125 mm.
    std::istringstream in(inMetres);
    EXPECT_EQ(readGrainSizes(in, "grains.txt", true).points().front().sizeMm, 0.000125);
    EXPECT_EQ(refusalOf([&] { curveOf("size_in pf\n1 0\n2 50\n3 100\n"); }),
              "grains.txt, line 1: the column \"size_in\" states the unit \"in\", not a unit of "
              "the grain size: the grain size is read in mm, m, cm, um, µm or ft, and a column "
              "named without a unit in mm");
}

} // namespace
} // namespace tallorn
