#pragma once

#include "util/error.hpp"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace tallorn {

// The lines of the text files of values that a user writes or exports for the tallorn command:
// gaugings and bedload samples, a gauge's flow record, a list of discharges. All of them follow
// one rule set:
// - a line ends in LF or in CR LF;
// - a line whose first character other than a blank or a tab is '#' is a comment, and a line of
//   nothing but blanks, tabs and CR is blank: both are skipped wherever they stand;
// - a UTF-8 byte-order mark at the start of the file is dropped before anything else: the first
//   line is the text after it, a header or a line of values alike;
// - a line longer than 1 MiB (maxLineBytes) is refused with its number, before it is held whole;
// - a refusal names the file and the line, "FILE, line N: ...", and quotes the value at fault.
// The input files of the release programs are read by the token reader, not by this.
class LineReader {
public:
    LineReader(std::istream& in, std::string fileName);

    // Moves to the next line that is neither a comment nor blank; false at the end of the file.
    // Throws Failure (rejectedInput) when the stream fails before its end or a line is too long.
    bool next();
    // The line moved to, without its line end; blanks around it are kept. The view holds until
    // the next call of next().
    std::string_view line() const { return line_; }
    std::uint64_t number() const { return number_; }
    const std::string& fileName() const { return fileName_; }

    // From here on, next() hands back comment lines too, for a reader whose header lines start
    // with '#'; comment() tells whether the line moved to is one.
    void keepComments() { keepComments_ = true; }
    bool comment() const { return comment_; }

    // Up to `count` bytes of the file from its start (after a byte-order mark), without moving:
    // what a reader looks at to tell whether it recognises the file. Only before next().
    std::string_view firstBytes(std::size_t count);

    // The refusal of the line moved to: "FILE, line N: what".
    Failure refusal(const std::string& what) const { return refusalAt(number_, what); }
    // The refusal of an earlier line.
    Failure refusalAt(std::uint64_t line, const std::string& what) const;

    // The longest line taken, in bytes without its line end.
    static constexpr std::size_t maxLineBytes = std::size_t{1} << 20;

private:
    // Reads more of the stream into buffer_; false at its end.
    bool fill();

    std::istream& in_;
    std::string fileName_;
    std::string buffer_;    // bytes read and not yet handed out, from start_
    std::size_t start_ = 0; // the first byte of buffer_ not yet handed out
    bool started_ = false;  // the byte-order mark has been looked for
    bool ended_ = false;    // the stream has no more bytes
    bool keepComments_ = false;
    bool comment_ = false;
    std::string_view line_; // into buffer_
    std::uint64_t number_ = 0;
};

// How the values of a line are separated, as each kind of file documents it.
enum class FieldSeparator {
    blanks,         // runs of blanks and tabs
    blanksOrCommas, // runs of blanks, tabs and commas
    comma,          // each comma: n commas make n + 1 values, empty ones too
    tab,            // each tab, likewise
    semicolon,      // each semicolon, likewise
};

// The values of `line` into `fields`, as views into the line. Separated by runs, the values are
// the texts between the runs, separators at either end making none. Separated by a mark, they are
// the texts between the marks, without the blanks and tabs around them and without the double
// quotes around a quoted value, a mark inside the quotes belonging to the value. `fields` is
// cleared first: a reader of many lines keeps one for all of them, which saves an allocation a
// line.
void splitFields(std::string_view line, FieldSeparator separator,
                 std::vector<std::string_view>& fields);

// `text` without the blanks and tabs at either end.
std::string_view trimBlanks(std::string_view text);

// Whether `mark` stands between two digits somewhere in `text`, as the decimal mark of a number
// does: "41,5" for a comma.
bool holdsDecimalMark(std::string_view text, char mark);

// What a refusal says of `value`, a number written with a decimal comma in a file whose numbers
// take a decimal point.
std::string decimalCommaRefused(std::string_view value);

// `text` in double quotes, as a refusal quotes the value at fault; a text of more than 80
// characters (maxQuotedBytes) is cut to its first 80 and its length said: a message stays short
// whatever a file holds.
std::string inQuotes(std::string_view text);
inline constexpr std::size_t maxQuotedBytes = 80;

// `text` without the double quotes around it, when it stands in a pair of them: a spreadsheet's
// quoted number, "3.14" in quotes, reads as 3.14.
std::string_view unquoted(std::string_view text);

} // namespace tallorn
