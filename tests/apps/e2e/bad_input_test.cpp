// Bad input, end to end: each row is a good input set with one file replaced, removed or
// blocked, the exit status and message Tallorn-V3 must give, and what each result file must
// hold afterwards. The whole input is read and checked before any result file is opened, so
// refused flow data or geometry leave the results of an earlier run (markers written before the
// run) as they were.

#include "tests/apps/e2e/harness.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn::e2e {
namespace {

// What a result file must hold after the run.
enum class Expect {
    // The test compares the whole content with marker(), so a file that was opened for writing and
    // thereby emptied fails just as one with new results does.
    marker,     // the marker of the earlier run, untouched
    absent,     // no file
    empty,      // created or emptied, nothing written
    // The header constants of the harness end in a newline, and the content must equal them
    // exactly, so a single byte of a result after the header fails the row.
    headerOnly, // its header line and nothing else (ratingCurve.cvs has none: empty)
    directory,  // the directory the row put there
    // Only the shape is checked, by expectFullRun: the number of lines or fields and the header.
    // The numbers themselves are not compared with anything.
    fullRun,    // the complete result of a successful run
    // Needs a second run of the program, on the untouched base set, which the test makes only when
    // a row asks for it.
    sameAsBase, // byte for byte the result of the unchanged input set
};

// One change to the copied input set. The edits of a row are applied in their order, before the
// markers are written, so a directory or link put at the name of a result file is in place first.
struct Edit {
    std::string file;
    // The default is replace, the one action that reads text; the helpers below pass an empty text
    // for the others. BadInputRun handles each action, while WarnedInputRun writes text to the
    // file whatever the action is.
    enum Action { replace, remove, makeDirectory, linkToMissingFolder } action = replace;
    std::string text;
};

// One row of the table, filled by position as an aggregate, so a new member belongs at the end
// with a default value, or every row has to change. The rows can stop after results because
// prefill and readOnly have defaults.
struct BadInput {
    std::string name;
    // Name of a folder below fixturesDir; its files are copied to the temporary directory of the
    // test, so edits do not touch the fixture.
    std::string base;
    std::vector<Edit> edits;
    // Also selects the check of standard output: when exactOut is empty, status 0 demands an empty
    // output, and another status demands one line holding the phrases.
    int exitStatus;
    // Takes precedence over phrases, which are not looked at when this is set. The final newline
    // of the message is part of the text.
    std::string exactOut;             // when not empty, standard output must be exactly this
    // Each phrase is searched for on its own, so their order here is not checked, and two phrases
    // may overlap in the message.
    std::vector<std::string> phrases; // key phrases and the offending token of the message
    // The rows for blocked result files also fix the order in which the files are opened: with a
    // directory at hydVar.txt, ratingCurve.cvs is already emptied while Bedload-Output.txt still
    // holds its marker.
    std::array<Expect, 3> results;    // in the order of resultNames
    bool prefill = true;              // markers of an earlier run in the folder
    // Goes with prefill = false: a file that already exists can be opened for writing even in a
    // directory without write permission, so markers would let the run succeed where it has to
    // fail.
    bool readOnly = false;            // the working directory without write permission
};

// GoogleTest prints the parameter of a failed test with this operator, which it finds because it
// stands in the namespace of BadInput; without it the report shows the raw bytes of the object.
std::ostream& operator<<(std::ostream& out, const BadInput& row) {
    return out << row.name;
}

// The outcome of refused input over an earlier run: all three markers still there. Rows with
// prefill = false cannot use it, since no marker is written for them.
constexpr std::array<Expect, 3> untouched = {Expect::marker, Expect::marker, Expect::marker};
constexpr std::array<Expect, 3> completed = {Expect::fullRun, Expect::fullRun, Expect::fullRun};

// The file name is part of the text, so a marker that ended up in a different result file does not
// pass as untouched.
std::string marker(const std::string& file) {
    return "result of an earlier run: " + file + "\n";
}

// ---------------------------------------------------------------------------------------------
// Input texts.

const std::string flowHeader = "Bad-input row: Q[m3/s] slope[%] dm[mm] d90[mm] kLeft kRight "
                               "formula extras\n";
// The label is token 0, so the index of a token is also the value number in the program's
// messages: index 6 is the Strickler coefficient of the right zone, "value 6 after the label". The
// rows rely on this when they pass a position to with(). The quotes around the keyword are part of
// the token.
const std::vector<std::string> mpmValues = {"values", "9.5", "1",  "30",
                                            "64",     "30",  "30", "\"MPM\""};
// The first eight tokens are laid out as in mpmValues; after the keyword this formula needs d30 in
// mm (value 8) and the angle of repose in degrees (value 9).
const std::vector<std::string> sjValues = {"values", "10", "1",       "40", "64",
                                           "25",     "25", "\"S&J\"", "25", "35"};
// Value 8 is d30 in mm as for S&J, but value 9 is a dimensionless grain size, not an angle, so the
// rows for the two formulas expect different phrases at that position.
const std::vector<std::string> rickenmannValues = {
    "values", "10", "1", "40", "64", "25", "25", "\"Rickenmann\"", "25", "0.04"};

std::string flowData(const std::vector<std::string>& tokens) {
    std::string text = flowHeader;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // The first token gets no blank before it, so the line starts with the label.
        text += (i == 0 ? "" : " ") + tokens[i];
    }
    return text + "\n";
}

// Takes the tokens by value and returns the changed copy, so the shared lists stay as they are and
// calls can be nested: with(with(mpmValues, 3, "64"), 4, "30") swaps dm and d90.
std::vector<std::string> with(std::vector<std::string> tokens, std::size_t position,
                              const std::string& value) {
    // at() throws when the position is outside the list, so a wrong index in a row stops the
    // building of the table instead of writing beyond the vector.
    tokens.at(position) = value;
    return tokens;
}

// Later tokens move down by one. Without token 0 of mpmValues, 9.5 becomes the label, 1 the
// discharge, and the keyword lands where the right zone's coefficient is read, which is why that
// row expects "MPM" in the message.
std::vector<std::string> without(std::vector<std::string> tokens, std::size_t position) {
    // The position must be below the size of the list: unlike at() in with(), erase checks
    // nothing, and erasing at the end iterator is undefined.
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(position));
    return tokens;
}

// The survey of the flat-bed trapezoid, one text a point line.
const std::vector<std::string> trapezoidPoints = {"P1 0 1.5 left bank top", "P2 3 0 left toe",
                                                  "P3 7 0 right toe", "P4 10 1.5 right bank top"};

std::string survey(const std::vector<std::string>& lines) {
    std::string text = "Bad-input row: label station[m] elevation[m] remark\n";
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The caller writes the label as part of values, as in "zones -1 11 3 7": left and right limit of
// the channel zone, then left and right boundary of the main channel. That lets a row leave the
// label out.
std::string zones(const std::string& values) {
    return "Bad-input row: channel-zone limits, main-channel boundaries\n" + values + "\n";
}

// Bytes of every value but digits, signs and the decimal point, so that no number can be read
// from them, with the odd whitespace among them (a fixed linear congruential sequence).
std::string noise(std::uint32_t seed) {
    // The same seed gives the same bytes in each run, so the token that the message must quote can
    // be worked out beforehand with tokenAfterHeader().
    std::string bytes;
    std::uint32_t state = seed;
    // Skipped bytes do not count, so the loop goes on until 4096 bytes are kept and the text has
    // that length for each seed.
    while (bytes.size() < 4096) {
        // Unsigned 32-bit arithmetic wraps around, which is the modulus of the sequence; a signed
        // type would overflow, which is undefined.
        state = state * 1664525u + 1013904223u;
        // The highest byte is used because the low bits of a sequence with a power-of-two modulus
        // repeat after short periods.
        const char c = static_cast<char>(state >> 24);
        // The cast is needed because isdigit is undefined for negative values, and char may be
        // signed, so bytes from 128 up would be negative.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.') {
            continue;
        }
        bytes.push_back(c);
    }
    return bytes;
}

// The n-th whitespace-separated token after the first line (1 is the label), read as the
// program's readers read it; empty when the text ends before.
std::string tokenAfterHeader(const std::string& text, int n) {
    // The caller passes n of at least 1: with 0 the loop does not run and the header line itself
    // comes back, since getline stores it in the same string.
    std::istringstream in(text);
    // The locale decides which bytes count as whitespace. With the classic one, bytes above 127
    // are not separators, so the noise is split the same way whatever the global locale is.
    in.imbue(std::locale::classic());
    std::string token;
    // The first line is dropped up to its newline. In noise that is wherever the first newline
    // byte happens to fall, or the whole text when there is none, and then the result is empty.
    std::getline(in, token);
    for (int i = 0; i < n; ++i) {
        if (!(in >> token)) {
            return "";
        }
    }
    return token;
}

// The text becomes the whole content of the file, not a patch of it; an empty text gives the rows
// with an empty input file.
Edit replace(const std::string& file, const std::string& text) {
    return {file, Edit::replace, text};
}
// The file has to exist in the base set, since the test asserts that unlink succeeds.
Edit remove(const std::string& file) {
    return {file, Edit::remove, ""};
}
// A program that opens this path for writing fails, for root too, so the row needs no permissions
// and no skipping.
Edit directoryAt(const std::string& file) {
    return {file, Edit::makeDirectory, ""};
}
// A symbolic link into a folder that does not exist: nobody, root included, can create the file.
Edit linkIntoMissingFolder(const std::string& file) {
    return {file, Edit::linkToMissingFolder, ""};
}

// ---------------------------------------------------------------------------------------------
// The table.

std::vector<BadInput> badInputs() {
    // The base has to match the token list used with it: mpmValues with flat, sjValues with sj,
    // rickenmannValues with rick. Only the edited file is replaced, and the geometry comes from
    // the base.
    const std::string flat = "flatbed-mpm";
    const std::string sj = "trapezoid-sj";
    const std::string rick = "trapezoid-rickenmann";
    // Each name becomes part of a test name, so it must be unique in the table and made of
    // letters, digits and underscores. In the decimal-comma rows the number ends at the comma:
    // "0,5" is read as 0 and leaves ",5", the text the message has to quote.
    std::vector<BadInput> rows = {
        // Missing input files: the program's own fixed messages.
        {"flowdata_missing", flat, {remove("flowData.dat")}, 1, "Unable to open flowData.dat\n",
         {}, untouched},
        {"flowdata_missing_nothing_created",
         flat,
         {remove("flowData.dat")},
         1,
         "Unable to open flowData.dat\n",
         {},
         {Expect::absent, Expect::absent, Expect::absent},
         false},
        {"survey_missing", flat, {remove("crosssection1.dat")}, 1,
         "Unable to open crosssection1.dat\n", {}, untouched},
        {"survey_missing_nothing_created",
         flat,
         {remove("crosssection1.dat")},
         1,
         "Unable to open crosssection1.dat\n",
         {},
         {Expect::absent, Expect::absent, Expect::absent},
         false},
        {"zones_missing", flat, {remove("crosssection2.dat")}, 1,
         "Unable to open crosssection2.dat\n", {}, untouched},
        {"both_geometry_files_missing", flat,
         {remove("crosssection1.dat"), remove("crosssection2.dat")}, 1,
         "Unable to open crosssection1.dat\n", {}, untouched},

        // Flow data that cannot be read.
        {"flowdata_unreadable_token", flat,
         {replace("flowData.dat", flowData(with(mpmValues, 3, "abc")))}, 1, "",
         {"flowData.dat: ", "cannot read", "mean grain diameter", "found \"abc\""}, untouched},
        {"flowdata_decimal_comma", flat,
         {replace("flowData.dat", flowData(with(mpmValues, 2, "0,5")))}, 1, "",
         {"flowData.dat: ", "bed slope", "decimal point, not a comma", "found \",5\""}, untouched},
        {"flowdata_missing_label", flat,
         {replace("flowData.dat", flowData(without(mpmValues, 0)))}, 1, "",
         {"flowData.dat: ", "cannot read", "right zone", "found \"\"MPM\"\""}, untouched},
        {"keyword_unquoted", flat,
         {replace("flowData.dat", flowData(with(mpmValues, 7, "MPM")))}, 1, "",
         {"flowData.dat: ", "formula keyword", "is MPM, which names no formula"}, untouched},
        {"keyword_lower_case", flat,
         {replace("flowData.dat", flowData(with(mpmValues, 7, "\"mpm\"")))}, 1, "",
         {"flowData.dat: ", "is \"mpm\", which names no formula"}, untouched},
        // "S&J " with a blank inside the quotes is two tokens, "S&J and ".
        {"keyword_split_by_a_blank", sj,
         {replace("flowData.dat", flowData(with(sjValues, 7, "\"S&J \"")))}, 1, "",
         {"flowData.dat: ", "is \"S&J, which names no formula"}, untouched},
        {"keyword_unknown", flat,
         {replace("flowData.dat", flowData(with(mpmValues, 7, "\"Einstein\"")))}, 1, "",
         {"flowData.dat: ", "is \"Einstein\", which names no formula", "\"Rickenmann\""},
         untouched},
        {"design_discharge_1e308", flat,
         {replace("flowData.dat", flowData(with(mpmValues, 1, "1e308")))}, 1, "",
         {"flowData.dat: ", "design discharge", "is 1e+308", "at most 1e+07"}, untouched},
        {"sj_angle_missing", sj,
         {replace("flowData.dat", flowData(without(sjValues, 9)))}, 1, "",
         {"flowData.dat: ", "angle of repose", "is missing: the file ends before it"}, untouched},
        {"flowdata_empty", flat, {replace("flowData.dat", "")}, 1, "",
         {"flowData.dat: ", "the file is empty"}, untouched},
        {"flowdata_header_only", flat, {replace("flowData.dat", flowHeader)}, 1, "",
         {"flowData.dat: ", "label before the values is missing", "after its header line"},
         untouched},

        // A decimal comma is named on the value that carries it, the last value of a file too.
        {"flowdata_decimal_comma_in_k_right", flat,
         {replace("flowData.dat", flowData(with(mpmValues, 6, "25,5")))}, 1, "",
         {"flowData.dat: ", "Strickler coefficient of the right zone (value 6 after the label)",
          "decimal comma", "found \",5\""},
         untouched},
        {"sj_angle_decimal_comma_last_value", sj,
         {replace("flowData.dat", flowData(with(sjValues, 9, "35,5")))}, 1, "",
         {"flowData.dat: ", "angle of repose in degrees (value 9 after the label)",
          "decimal comma", "found \",5\""},
         untouched},

        // Survey problems: refused before any result file is opened.
        {"survey_unreadable_token", flat,
         {replace("crosssection1.dat", survey({trapezoidPoints[0], "P2 3 abc", trapezoidPoints[2],
                                               trapezoidPoints[3]}))},
         1, "", {"crosssection1.dat, line 3: ", "elevation of point P2", "found \"abc\""},
         untouched},
        {"survey_decimal_comma", flat,
         {replace("crosssection1.dat", survey({trapezoidPoints[0], "P2 3,5 0", trapezoidPoints[2],
                                               trapezoidPoints[3]}))},
         1, "",
         {"crosssection1.dat, line 3: ", "station of point P2 is written with a decimal comma",
          "found \",5\""},
         untouched},
        // Without its label the point line "3 0" takes 3 as the label, 0 as the station and
        // the next line's label P3 as the elevation: the message names the line of P3.
        {"survey_missing_label", flat,
         {replace("crosssection1.dat",
                  survey({trapezoidPoints[0], "3 0", trapezoidPoints[2], trapezoidPoints[3]}))},
         1, "", {"crosssection1.dat, line 4: ", "elevation of point 3", "found \"P3\""},
         untouched},
        // An overflowing number is quoted as written, not the token after it.
        {"survey_overflowing_station", flat,
         {replace("crosssection1.dat", survey({trapezoidPoints[0], "P2 1e999 0", trapezoidPoints[2],
                                               trapezoidPoints[3]}))},
         1, "",
         {"crosssection1.dat, line 3: ", "cannot read the station of point P2", "found \"1e999\""},
         untouched},
        {"survey_one_point", flat, {replace("crosssection1.dat", survey({trapezoidPoints[0]}))}, 1,
         "", {"crosssection1.dat: ", "holds 1 point", "at least two"}, untouched},
        {"survey_all_at_one_station", flat,
         {replace("crosssection1.dat", survey({"P1 3 1.5", "P2 3 0", "P3 3 0.5", "P4 3 1.5"}))}, 1,
         "", {"crosssection1.dat: ", "must lie right of the first", "station 3 m"}, untouched},
        {"survey_stations_descending", flat,
         {replace("crosssection1.dat", survey({"P1 10 1.5", "P2 7 0", "P3 3 0", "P4 0 1.5"}))}, 1,
         "", {"must lie right of the first", "(line 5, station 0 m)", "(line 2, station 10 m)"},
         untouched},
        {"survey_elevation_above_10000_m", flat,
         {replace("crosssection1.dat", survey({trapezoidPoints[0], trapezoidPoints[1],
                                               trapezoidPoints[2], "P4 10 10000.5"}))},
         1, "", {"crosssection1.dat, line 5: ", "elevation 10000.5 m", "outside -10000 to 10000"},
         untouched},
        {"survey_elevation_below_minus_10000_m", flat,
         {replace("crosssection1.dat", survey({trapezoidPoints[0], "P2 3 -10001",
                                               trapezoidPoints[2], trapezoidPoints[3]}))},
         1, "", {"crosssection1.dat, line 3: ", "elevation -10001 m", "outside"}, untouched},
        {"survey_station_far_beyond", flat,
         {replace("crosssection1.dat", survey({"P1 0 1.5", "P2 1 0", "P3 1e9 1.5"}))}, 1, "",
         {"crosssection1.dat, line 4: ", "station 1e+09 m", "outside"}, untouched},
        {"survey_empty", flat, {replace("crosssection1.dat", "")}, 1, "",
         {"crosssection1.dat: ", "holds 0 points"}, untouched},

        // Zone stations.
        {"zones_three_numbers", flat, {replace("crosssection2.dat", zones("zones -1 11 3"))}, 1, "",
         {"crosssection2.dat: ", "right boundary of the main channel", "is missing"},
         untouched},
        {"zones_unreadable_token", flat, {replace("crosssection2.dat", zones("zones -1 11 x 7"))},
         1, "", {"crosssection2.dat: ", "left boundary of the main channel", "found \"x\""},
         untouched},
        {"zones_decimal_comma_first_value", flat,
         {replace("crosssection2.dat", zones("zones -1,5 11 3 7"))}, 1, "",
         {"crosssection2.dat: ", "left limit of the channel zone (value 1 after the label)",
          "decimal comma", "found \",5\""},
         untouched},
        {"zones_decimal_comma_last_value", flat,
         {replace("crosssection2.dat", zones("zones -1 11 3 7,5"))}, 1, "",
         {"crosssection2.dat: ", "right boundary of the main channel (value 4 after the label)",
          "decimal comma", "found \",5\""},
         untouched},
        // Without the label, -1 is taken as the label and the fourth station is missing.
        {"zones_missing_label", flat, {replace("crosssection2.dat", zones("-1 11 3 7"))}, 1, "",
         {"crosssection2.dat: ", "right boundary of the main channel", "is missing"},
         untouched},
        {"zones_limits_swapped", flat, {replace("crosssection2.dat", zones("zones 11 -1 3 7"))}, 1,
         "",
         {"crosssection2.dat: ", "left limit of the channel zone", "11 m", "right limit", "-1 m"},
         untouched},
        {"zones_banks_swapped", flat, {replace("crosssection2.dat", zones("zones -1 11 7 3"))}, 1,
         "", {"crosssection2.dat: ", "left bank of the main channel", "7 m", "right bank", "3 m"},
         untouched},
        {"zones_empty", flat, {replace("crosssection2.dat", "")}, 1, "",
         {"crosssection2.dat: ", "label before the four stations is missing"}, untouched},

        // Inputs that must run: a remark far longer than a line buffer (made of text that
        // would read as points), and a relief of 15,000 m inside the elevation limits.
        {"survey_long_remark", flat,
         {replace("crosssection1.dat",
                  survey({trapezoidPoints[0], [] {
                              // The line starts as the ordinary point P2 with 7 characters and
                              // grows by 8 at a time, so 1250 repeats give exactly 10007. Were the
                              // rest of the line cut off and read as further lines, points at
                              // station 5 and elevation -3 would enter the survey and the results
                              // would differ from those of the base.
                              std::string line = "P2 3 0 ";
                              while (line.size() < 10007) {
                                  line += "P9 5 -3 ";
                              }
                              return line;
                          }(),
                          trapezoidPoints[2], trapezoidPoints[3]}))},
         0, "", {}, {Expect::sameAsBase, Expect::sameAsBase, Expect::sameAsBase}},
        {"survey_relief_15000_m", flat,
         {replace("crosssection1.dat",
                  survey({"P1 0 7500", "P2 3 -7500", "P3 7 -7500", "P4 10 7500"}))},
         0, "", {}, completed},

        // Result files that cannot be created.
        {"directory_at_rating_curve", flat, {directoryAt("ratingCurve.cvs")}, 1, "",
         {"Unable to create ratingCurve.cvs"},
         {Expect::directory, Expect::marker, Expect::marker}},
        {"directory_at_hydvar", flat, {directoryAt("hydVar.txt")}, 1, "",
         {"Unable to create hydVar.txt"}, {Expect::empty, Expect::directory, Expect::marker}},
        {"directory_at_bedload_output", flat, {directoryAt("Bedload-Output.txt")}, 1, "",
         {"Unable to create Bedload-Output.txt"},
         {Expect::empty, Expect::headerOnly, Expect::directory}},
        {"result_file_in_a_missing_folder", flat, {linkIntoMissingFolder("ratingCurve.cvs")}, 1,
         "", {"Unable to create ratingCurve.cvs"},
         {Expect::absent, Expect::marker, Expect::marker}},
        {"read_only_working_directory", flat, {}, 1, "", {"Unable to create ratingCurve.cvs"},
         {Expect::absent, Expect::absent, Expect::absent}, false, true},
    };

    // Values that must be positive, zero and negative in turn.
    const char* const flowValues[] = {"design discharge in m3/s",
                                      "bed slope in percent",
                                      "mean grain diameter dm in mm",
                                      "grain diameter d90 in mm",
                                      "Strickler coefficient of the left zone",
                                      "Strickler coefficient of the right zone"};
    // Parallel to flowValues: entry i of both belongs to value i + 1 of the flow data. These
    // become part of the test names, so they hold no blanks or slashes.
    const char* const flowNames[] = {"design_discharge", "slope", "dm", "d90", "kLeft", "kRight"};
    // Twelve rows in all. For i = 1 and "-5" the row is slope_negative: token 2 of mpmValues
    // becomes -5, and the message must name the bed slope in percent and end its complaint with
    // "found -5".
    for (std::size_t i = 0; i < 6; ++i) {
        for (const char* value : {"0", "-5"}) {
            // The first character tells the two values apart, '0' for zero and '-' for negative;
            // another value in the list above would also be named "_negative".
            rows.push_back({std::string(flowNames[i]) + (value[0] == '0' ? "_zero" : "_negative"),
                            flat,
                            {replace("flowData.dat", flowData(with(mpmValues, i + 1, value)))},
                            1,
                            "",
                            {"flowData.dat: ", flowValues[i],
                             std::string("must be greater than 0; found ") + value},
                            untouched});
        }
    }
    // Bad values of the fields that only S&J and Rickenmann read. The limits differ: d30 and the
    // grain size have to be positive, while the angle must lie strictly between 0 and 90, so
    // exactly 90 is refused too.
    const struct {
        const char* name;
        std::string base;
        std::vector<std::string> values;
        // Index into values, and so the number after the label that the phrase quotes, 8 or 9.
        std::size_t position;
        const char* value;
        const char* phrase;
    } extras[] = {
        {"sj_d30_zero", sj, sjValues, 8, "0",
         "d30 in mm (value 8 after the label) must be "
         "greater than 0; found 0"},
        {"sj_d30_negative", sj, sjValues, 8, "-25",
         "d30 in mm (value 8 after the label) must be greater than 0; found -25"},
        {"sj_angle_zero", sj, sjValues, 9, "0", "strictly between 0 and 90; found 0"},
        {"sj_angle_negative", sj, sjValues, 9, "-35", "strictly between 0 and 90; found -35"},
        {"sj_angle_90", sj, sjValues, 9, "90", "strictly between 0 and 90; found 90"},
        {"sj_angle_120", sj, sjValues, 9, "120", "strictly between 0 and 90; found 120"},
        {"rickenmann_d30_zero", rick, rickenmannValues, 8, "0",
         "d30 in mm (value 8 after the label) must be greater than 0; found 0"},
        {"rickenmann_d30_negative", rick, rickenmannValues, 8, "-25",
         "d30 in mm (value 8 after the label) must be greater than 0; found -25"},
        {"rickenmann_dstar_grain_zero", rick, rickenmannValues, 9, "0",
         "dimensionless grain size (value 9 after the label) must be greater than 0; found 0"},
        {"rickenmann_dstar_grain_negative", rick, rickenmannValues, 9, "-0.04",
         "dimensionless grain size (value 9 after the label) must be greater than 0; found -0.04"},
    };
    // Only one token differs from a good set, so a refusal can be traced to that value alone.
    for (const auto& e : extras) {
        rows.push_back({e.name,
                        e.base,
                        {replace("flowData.dat", flowData(with(e.values, e.position, e.value)))},
                        1,
                        "",
                        {"flowData.dat: ", e.phrase},
                        untouched});
    }

    // Binary noise in each file: the message names the second token, where the first number
    // should stand.
    const std::string flowNoise = noise(1);
    // A different seed for each file, so the three rows quote different tokens.
    const std::string surveyNoise = noise(2);
    const std::string zoneNoise = noise(3);
    // Token 1 is taken as the label, whatever its bytes are, so the discharge is the first value
    // that fails and token 2 is the one quoted.
    rows.push_back({"flowdata_binary_noise",
                    flat,
                    {replace("flowData.dat", flowNoise)},
                    1,
                    "",
                    {"flowData.dat: cannot read the design discharge",
                     "found \"" + tokenAfterHeader(flowNoise, 2) + "\""},
                    untouched});
    // The line number is left open in the phrase, because newline bytes in the noise decide on
    // which line the second token stands.
    rows.push_back({"survey_binary_noise",
                    flat,
                    {replace("crosssection1.dat", surveyNoise)},
                    1,
                    "",
                    {"crosssection1.dat, line ", "cannot read the station of point",
                     "found \"" + tokenAfterHeader(surveyNoise, 2) + "\""},
                    untouched});
    // The whole set is good but for this file, so flow data and survey are accepted and the
    // message comes from the reading of the zones.
    rows.push_back({"zones_binary_noise",
                    flat,
                    {replace("crosssection2.dat", zoneNoise)},
                    1,
                    "",
                    {"crosssection2.dat: cannot read the left limit of the channel zone",
                     "found \"" + tokenAfterHeader(zoneNoise, 2) + "\""},
                    untouched});
    return rows;
}

// ---------------------------------------------------------------------------------------------

void expectFullRun(const Found& file, std::size_t index) {
    // The index is the position in resultNames. An ASSERT here leaves only this function, not the
    // test that called it, so the caller still goes on to the next result file.
    ASSERT_EQ(file.kind, Found::file);
    const std::vector<std::string> lines = splitLines(file.content);
    // ratingCurve.cvs has no header line, so each of its lines must split into two fields. The
    // number of lines is left open, but an empty file fails.
    if (index == 0) {
        ASSERT_FALSE(lines.empty());
        for (const std::string& line : lines) {
            ASSERT_EQ(splitFields(line).size(), 2u) << line;
        }
    } else {
        const std::string& header = index == 1 ? hydVarHeader : bedloadHeader;
        // The header and two lines for hydVar.txt, the header and ten for Bedload-Output.txt. The
        // ASSERT also protects lines[0] below from an empty file.
        ASSERT_EQ(lines.size(), index == 1 ? 3u : 11u);
        // The header constants end in a newline and the split lines do not, so it is added back
        // before comparing.
        EXPECT_EQ(lines[0] + "\n", header);
    }
}

// Holds no state of its own; it only carries the row to the test, and everything a run needs is
// set up in the test body.
class BadInputRun : public ::testing::TestWithParam<BadInput> {};

// The order of steps matters: copy the base, apply the edits, write the markers, take away write
// permission, run, then check the output and the files. Each step relies on the one before it.
TEST_P(BadInputRun, EndsAsExpected) {
    const BadInput& row = GetParam();
    // Each row has its own directory, so no row sees the files or permissions of another.
    TempDir dir;
    copyInputSet(fixturesDir + "/" + row.base, dir.path());
    for (const Edit& edit : row.edits) {
        const std::string path = dir.file(edit.file);
        switch (edit.action) {
        case Edit::replace:
            writeFile(path, edit.text);
            break;
        case Edit::remove:
            // A failure ends the test: if the file were not in the base set, the row would run
            // with something other than what it describes.
            ASSERT_EQ(unlink(path.c_str()), 0) << path;
            break;
        case Edit::makeDirectory:
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
            break;
        case Edit::linkToMissingFolder:
            // The link itself is created although its target cannot be reached. Opening it for
            // writing follows the link and fails, as the folder is not there, and a read of the
            // results finds no file.
            ASSERT_EQ(symlink((dir.path() + "/no-such-folder/" + edit.file).c_str(), path.c_str()),
                      0)
                << path;
            break;
        }
    }
    if (row.prefill) {
        for (const std::string& name : resultNames) {
            struct stat entry {};
            // lstat looks at the link itself, whereas stat would follow it and report nothing
            // there, and the marker would then be written through the link into the missing
            // folder. Directories put there by an edit are left alone in the same way.
            if (lstat(dir.file(name).c_str(), &entry) != 0) { // nothing there, not even a link
                writeFile(dir.file(name), marker(name));
            }
        }
    }
    if (row.readOnly) {
        // Comes after all writing, since no file can be created in the directory from here on.
        // Read and search permission stay, so the program can still open its input.
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
        const std::string probe = dir.file("probe");
        // Whether the permission has any effect depends on the user, so it is tried out by
        // creating a file instead of being derived from the user id.
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0600);
        if (fd >= 0) {
            // The probe file is removed again before the row is skipped; GTEST_SKIP then returns
            // from the test, so the program is not started.
            close(fd);
            unlink(probe.c_str());
            GTEST_SKIP() << "this user writes into a directory without write permission (root "
                            "ignores permissions), so no run can find it read-only";
        }
    }

    const RunResult run = runProgram(programV3, dir.path());
    // Added to each failure below, so a report shows the row and the whole run without a second
    // look.
    SCOPED_TRACE(::testing::Message() << row.name << ": " << run);
    // Without a normal exit there is no exit status to compare, so these two end the test at once,
    // while the checks after them only record a failure and go on.
    ASSERT_FALSE(run.timedOut);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, row.exitStatus);
    // Refusals are expected on standard output; standard error has to stay empty even for the rows
    // that run to the end.
    EXPECT_EQ(run.err, "");
    if (!row.exactOut.empty()) {
        EXPECT_EQ(run.out, row.exactOut);
    } else if (row.exitStatus == 0) {
        EXPECT_EQ(run.out, "");
    } else {
        // One message, on one line.
        EXPECT_FALSE(run.out.empty());
        // The first newline must be the last character, which rules out a second line and a
        // missing line end at once. For an empty output both sides would wrap to the same largest
        // value and agree, so the check above is needed as well.
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
        for (const std::string& phrase : row.phrases) {
            EXPECT_NE(run.out.find(phrase), std::string::npos) << "missing \"" << phrase << "\"";
        }
    }

    // The entries follow resultNames, the same order as row.results, so one index serves both.
    const std::array<Found, 3> files = readResults(dir.path());
    // Filled at the first file that is to be compared with the base and reused for the others, so
    // the program runs a second time at most where a row asks for sameAsBase.
    Outcome base;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Names the file in each failure of this round of the loop; the trace ends with the round.
        SCOPED_TRACE(::testing::Message() << resultNames[i] << ": " << files[i]);
        const Found& f = files[i];
        switch (row.results[i]) {
        case Expect::marker:
            EXPECT_EQ(f.kind, Found::file);
            // Comparing the content also shows an open that only emptied the file, which the kind
            // alone would not.
            EXPECT_EQ(f.content, marker(resultNames[i]));
            break;
        case Expect::absent:
            EXPECT_EQ(f.kind, Found::absent);
            break;
        case Expect::empty:
            EXPECT_EQ(f.kind, Found::file);
            EXPECT_EQ(f.content, "");
            break;
        case Expect::headerOnly:
            EXPECT_EQ(f.kind, Found::file);
            // Index 0, ratingCurve.cvs, has no header, so "header only" means an empty file there.
            EXPECT_EQ(f.content, i == 0 ? "" : i == 1 ? hydVarHeader : bedloadHeader);
            break;
        case Expect::directory:
            EXPECT_EQ(f.kind, Found::directory);
            break;
        case Expect::fullRun:
            expectFullRun(f, i);
            break;
        case Expect::sameAsBase:
            // An absent first file stands for "base not run yet". After a successful run the file
            // is there, so the second and third comparison skip the run.
            if (base.files[0].kind == Found::absent) {
                base = runInputSet(fixturesDir + "/" + row.base, programV3);
                // Ends the test when the base itself fails, because a comparison with its results
                // would then say nothing about the row.
                ASSERT_EQ(base.result.exitStatus, 0);
            }
            EXPECT_EQ(f.kind, Found::file);
            EXPECT_EQ(f.content, base.files[i].content);
            break;
        }
    }
}

// The function gives each test the name of its row in place of a number, for instance
// Table/BadInputRun.EndsAsExpected/flowdata_missing, which a test filter can select.
INSTANTIATE_TEST_SUITE_P(Table, BadInputRun, ::testing::ValuesIn(badInputs()),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                             return info.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// Warned input: each row is a good input set with one file replaced and the warnings Tallorn-V3
// must give, one list of key phrases a line of standard error, in order. The run goes on: exit
// status 0, nothing on standard output, the three result files complete.

struct WarnedInput {
    // Subject to the same rule as the names in BadInput, as it also ends up in a test name.
    std::string name;
    std::string base;
    // Only replacements belong here: the test writes the text of each edit without looking at its
    // action.
    std::vector<Edit> edits;
    // The outer list has one entry for each line of standard error, the inner one the phrases of
    // that line. The number of entries is checked too, so an input that causes a further warning
    // needs a further entry.
    std::vector<std::vector<std::string>> warnings;
};

// Serves the failure reports in the same way as the operator for BadInput.
std::ostream& operator<<(std::ostream& out, const WarnedInput& row) {
    return out << row.name;
}

std::vector<WarnedInput> warnedInputs() {
    const std::string flat = "flatbed-mpm";
    const std::string sj = "trapezoid-sj";
    std::vector<WarnedInput> rows = {
        {"slope_above_30_percent",
         flat,
         {replace("flowData.dat", flowData(with(mpmValues, 2, "45")))},
         {{"flowData.dat, line 2: ", "bed slope is 45 %", "entered in percent"}}},
        {"dm_in_metres",
         flat,
         {replace("flowData.dat", flowData(with(mpmValues, 3, "0.03")))},
         {{"flowData.dat, line 2: ", "dm is 0.03 mm", "entered in millimetres"}}},
        {"d90_below_dm",
         flat,
         {replace("flowData.dat", flowData(with(with(mpmValues, 3, "64"), 4, "30")))},
         {{"flowData.dat, line 2: ", "d90 (30 mm) is below dm (64 mm)"}}},
        {"right_zone_above_100",
         flat,
         {replace("flowData.dat", flowData(with(mpmValues, 6, "120")))},
         {{"flowData.dat, line 2: ", "right zone is 120 m^(1/3)/s", "outside 5 to 100"}}},
        {"sj_d30_above_4000_mm",
         sj,
         {replace("flowData.dat", flowData(with(sjValues, 8, "25000")))},
         {{"flowData.dat, line 2: ", "d30 is 25000 mm", "above 4,000 mm"}}},
        {"survey_station_backwards",
         flat,
         {replace("crosssection1.dat", survey({trapezoidPoints[0], trapezoidPoints[1], "P9 2.5 0.2",
                                               trapezoidPoints[2], trapezoidPoints[3]}))},
         {{"crosssection1.dat, lines 3 and 4: ",
           "backwards from 3 m (point P2) to 2.5 m (point P9)"}}},
        {"survey_remark_line",
         flat,
         {replace("crosssection1.dat",
                  survey({trapezoidPoints[0], trapezoidPoints[1], trapezoidPoints[2],
                          "# 2019 12.5 resurveyed after flood", trapezoidPoints[3]}))},
         {{"crosssection1.dat, line 5: ", "\"#\"", "a remark line is read as a point"},
          {"crosssection1.dat, lines 5 and 6: ", "backwards from 2019 m (point #) to 10 m"}}},
        {"bank_outside_the_channel_zone",
         flat,
         {replace("crosssection2.dat", zones("zones 4 11 3 7"))},
         {{"crosssection2.dat: ", "left bank of the main channel", "3 m",
           "outside the channel zone"}}},
        {"bank_outside_the_survey",
         flat,
         {replace("crosssection2.dat", zones("zones -1 13 3 12"))},
         {{"crosssection2.dat: ", "right bank of the main channel", "12 m",
           "outside the survey, which runs from 0 m to 10 m"}}},
    };
    // The left end of the survey 0.01 m above the bed: every stage of the rating curve, the
    // lowest 0.05 m above the bed, stands above it, so each of the ten discharges is warned.
    WarnedInput low{
        "water_above_the_left_end",
        flat,
        {replace("crosssection1.dat", survey({"P1 0 0.01", trapezoidPoints[1], trapezoidPoints[2],
                                              trapezoidPoints[3]}))},
        {}};
    // The steps are tenths of the design discharge 9.5 of the base: 0.95, 1.9, 2.85 and so on up
    // to 9.5. The warnings are expected in this rising order.
    for (int i = 1; i <= 10; ++i) {
        std::ostringstream q;
        // The stream's default of six significant digits rounds off the binary error of the
        // product, so the text holds 2.85 and not a long fraction.
        q << "the discharge " << 0.95 * i << " m3/s: ";
        // The discharge is the first phrase of each line, which ties the line to its step; the
        // other three phrases are the same for all ten.
        low.warnings.push_back(
            {q.str(), "above the left end of the survey", "elevation 0.01 m", "vertical walls"});
    }
    rows.push_back(low);
    return rows;
}

class WarnedInputRun : public ::testing::TestWithParam<WarnedInput> {};

// No markers are written here, so a complete result file can only come from this run.
TEST_P(WarnedInputRun, WarnsAndRuns) {
    const WarnedInput& row = GetParam();
    TempDir dir;
    copyInputSet(fixturesDir + "/" + row.base, dir.path());
    for (const Edit& edit : row.edits) {
        // A file of the base set is overwritten and the other input files stay as copied.
        writeFile(dir.file(edit.file), edit.text);
    }
    const RunResult run = runProgram(programV3, dir.path());
    SCOPED_TRACE(::testing::Message() << row.name << ": " << run);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = splitLines(run.err);
    // Must hold before the loop, which uses one index for both lists; a missing or an extra
    // warning ends the test here.
    ASSERT_EQ(lines.size(), row.warnings.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Searching backwards from position 0 can match only at the start of the line, so this
        // tests for the prefix and not for the word somewhere in the text.
        EXPECT_EQ(lines[i].rfind("warning: ", 0), 0u) << lines[i];
        for (const std::string& phrase : row.warnings[i]) {
            EXPECT_NE(lines[i].find(phrase), std::string::npos) << "missing \"" << phrase << "\"";
        }
    }
    const std::array<Found, 3> files = readResults(dir.path());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(resultNames[i]);
        // Checks that the warning did not cut the run short; whether the numbers make sense for
        // such input is not tested.
        expectFullRun(files[i], i);
    }
}

// The prefix Table may be used again because the fixture name is part of the full test name.
INSTANTIATE_TEST_SUITE_P(Table, WarnedInputRun, ::testing::ValuesIn(warnedInputs()),
                         [](const ::testing::TestParamInfo<WarnedInput>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace tallorn::e2e
