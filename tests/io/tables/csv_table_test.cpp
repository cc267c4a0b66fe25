#include "io/tables/csv_table.hpp"

#include "util/error.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A result written over the last one of its name (a longer one, a shorter one, an empty one),
// over a name not yet taken, and through a hard link of the last one: the name holds the new
// text alone, the other name of a hard link keeps the last text, and no temporary part is left
// in the folder.
TEST(WriteTextFileTest, ReplacesTheLastResultWholly) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(::testing::TempDir()) / "write-text-file-replaces";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string path = (folder / "yield-steps.csv").string();
    const std::string texts[] = {"date,q_m3s\n2013-06-01,1.5\n", "date\n", "",
                                 std::string(100000, 'x') + "\n", "a,b\n1,2\n"};
    for (const std::string& text : texts) {
        writeTextFile(path, text);
        EXPECT_EQ(contentOf(path), text);
    }
    const fs::path linked = folder / "kept.csv";
    fs::create_hard_link(path, linked);
    writeTextFile(path, "q\n3\n");
    EXPECT_EQ(contentOf(path), "q\n3\n");
    EXPECT_EQ(contentOf(linked), "a,b\n1,2\n");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept.csv", "yield-steps.csv"}));
    fs::remove_all(folder);
}

// A folder in the place of the result is not replaced: the write is refused, naming the file,
// and the folder and the last results beside it stay as they were.
TEST(WriteTextFileTest, AFolderInItsPlaceIsRefused) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(::testing::TempDir()) / "write-text-file-folder";
    fs::remove_all(folder);
    fs::create_directories(folder / "yield-steps.csv" / "inside");
    const std::string path = (folder / "yield-steps.csv").string();
    try {
        writeTextFile(path, "date\n");
        ADD_FAILURE() << "a folder was replaced";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "Unable to create " + path);
    }
    EXPECT_TRUE(fs::is_directory(folder / "yield-steps.csv" / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

} // namespace
} // namespace tallorn
