/*
 * Builds small tables cell by cell and checks the CSV text they give, with its quoting and line
 * ends, and that a row whose cells do not match the header in number throws.
 */
#include "io/tables/csv_table.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace tallorn {
namespace {

TEST(CsvTableTest, CellsTextAndCopiedCells) {
    CsvTable table({"date", "q_m3s", "load_t"});
    table.row();
    table.cell(std::string("2013-06-01"));
    // Text already formatted goes in as it is; the count says how many cells it holds.
    table.formattedCells("1.5,43.2", 2);
    table.row();
    table.cell(std::string("a, \"b\""));
    table.emptyCell();
    table.cell(std::numeric_limits<double>::quiet_NaN());
    const std::string expected = "date,q_m3s,load_t\n"
                                 "2013-06-01,1.5,43.2\n"
                                 "\"a, \"\"b\"\"\",,nan\n";
    EXPECT_EQ(table.text(), expected);
    // Comes last because it may leave the table moved from.
    EXPECT_EQ(std::move(table).text(), expected);
}

TEST(CsvTableTest, AHeaderAloneEndsItsLine) {
    EXPECT_EQ(CsvTable({"a", "b"}).text(), "a,b\n");
}

// A row of the wrong width is a fault of the program that writes the table.
TEST(CsvTableTest, RowsOfTheWrongWidthThrow) {
    CsvTable wide({"a", "b"});
    wide.row();
    wide.cell(1.0);
    // One cell stands already, and two more would make three under two columns.
    EXPECT_THROW(wide.formattedCells("2,3", 2), std::logic_error);

    CsvTable shortRow({"a", "b"});
    shortRow.row();
    shortRow.formattedCells("1", 1);
    // A short row shows only once it ends, by taking the text or by starting the next row.
    EXPECT_THROW((void)shortRow.text(), std::logic_error);
    EXPECT_THROW(shortRow.row(), std::logic_error);
}

} // namespace
} // namespace tallorn
