// The reader of a table of samples of many rivers: what it takes and what it refuses, with the
// file, the line, the column and the value.
#include "io/tables/river_samples.hpp"
#include "tests/util/refusal.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tallorn {
namespace {

// Feeds short tables to readRiverTable() from memory and checks both the samples that come back
// and the refusals. One test reads a table with its columns shuffled; the other runs a list of bad
// tables, nearly all built on this header, whose order of nine columns the rows written below it
// must follow. Refusals are matched by a part of their text, so an expected message may stop
// before the value found.
constexpr const char* header =
    "river,width_m,slope,discharge_m3s,d16_mm,d50_mm,d84_mm,d90_mm,bedload_g_s_m\n";

RiverTable read(const std::string& text) {
    std::istringstream in(text);
    return readRiverTable(in, "rivers.csv");
}

// Columns in any order, a quoted name holding a comma, comments, CR LF, an empty rate, a
// column of its own kept as text.
TEST(RiverTable, ReadsTheSamples) {
    const RiverTable t = read("# two rivers\r\n"
                              "slope,river,note,width_m,discharge_m3s,d16_mm,d50_mm,d84_mm,d90_mm,"
                              "bedload_g_s_m\r\n"
                              "0.0026,Annie Creek,a,6.68,1.649,2.68,10,21,27.3,25.37\r\n"
                              "\r\n"
                              "0.00096,\"Talkeetna River near Talkeetna, Alaska\",b,107,323,10,50,"
                              "100,130,\n");
    ASSERT_EQ(t.samples.size(), 2U);
    // The table counts as having rates although the second row leaves its rate empty; that row's
    // own rateGsm then holds no value.
    EXPECT_TRUE(t.hasRate);
    EXPECT_EQ(t.samples[0].river, "Annie Creek");
    EXPECT_EQ(t.samples[0].widthM, 6.68);
    EXPECT_EQ(t.samples[0].slope, 0.0026);
    EXPECT_EQ(t.samples[0].dischargeM3s, 1.649);
    EXPECT_EQ(t.samples[0].d90Mm, 27.3);
    EXPECT_EQ(*t.samples[0].rateGsm, 25.37);
    EXPECT_EQ(t.samples[0].line, 3U);
    EXPECT_EQ(t.samples[1].river, "Talkeetna River near Talkeetna, Alaska");
    EXPECT_FALSE(t.samples[1].rateGsm.has_value());
    // `fields` keeps the cells in the file's order, so index 2 is the unknown column "note", after
    // slope and river.
    EXPECT_EQ(t.samples[1].fields[2], "b");
}

// What is refused, and where the message says it stands.
TEST(RiverTable, RefusesWithLineAndColumn) {
    const std::string good = "A,10,0.01,5,4,12,40,50,3\n";
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"river,width_m,discharge_m3s,d16_mm,d50_mm,d84_mm,d90_mm\n" + good,
         "rivers.csv, line 1: the header has no column \"slope\""},
        {std::string(header) + good + "A,-3,0.01,5,4,12,40,50,3\n",
         "rivers.csv, line 3: column width_m: must be above zero: found \"-3\""},
        {std::string(header) + "A,10,0,5,4,12,40,50,3\n",
         "rivers.csv, line 2: column slope: must be above zero: found \"0\""},
        {std::string(header) + "A,10,0.01,0,4,12,40,50,3\n",
         "rivers.csv, line 2: column discharge_m3s: must be above zero"},
        {std::string(header) + "A,10,0.01,5,4,0,40,50,3\n",
         "rivers.csv, line 2: column d50_mm: must be above zero: found \"0\""},
        {std::string(header) + "A,10,0.01,5,4,12,-40,50,3\n",
         "rivers.csv, line 2: column d84_mm: must be above zero"},
        {std::string(header) + "A,10,0.01,5,4,12,40,x,3\n",
         "rivers.csv, line 2: column d90_mm: cannot read a finite number: found \"x\""},
        {std::string(header) + "A,10,1.5,5,4,12,40,50,3\n",
         "rivers.csv, line 2: column slope: a slope in m/m must be below 1"},
        {std::string(header) + "A,10,0.01,5,4,12,40,50,-1\n",
         "rivers.csv, line 2: column bedload_g_s_m: a rate cannot be negative"},
        {std::string(header) + "A,10,0.01,5,4,12,40\n",
         "rivers.csv, line 2: the line holds 7 fields, the header 9"},
        {std::string(header) + ",10,0.01,5,4,12,40,50,3\n",
         "rivers.csv, line 2: column river: the river has no name"},
        {std::string(header), "rivers.csv holds no sample"},
    };
    for (const Case& c : cases) {
        const std::string message = refusalOf([&] { read(c.text); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

} // namespace
} // namespace tallorn
