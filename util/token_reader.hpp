#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace tallorn {

// Where the reading of an input text first failed: which value, on which line, and the text
// that stood where it was expected (or the end of the text).
struct TokenFailure {
    bool failed = false;
    int position = 0;       // the caller's number of the value (its place after the label)
    std::string what;       // what the value is, e.g. "bed slope in percent"
    std::uint64_t line = 0; // line of the text, 1 for the first
    bool endOfFile = false; // the text ended before the value
    // The number was read, but a comma and a digit follow it at once: a decimal comma, which
    // would leave the value at its integer part. `found` then holds the text from the comma on.
    bool decimalComma = false;
    std::string found; // the token as written where the value was expected
};

// Reads the whitespace-separated tokens of an input text in the classic locale, as formatted
// extraction reads them (a number stops where its text stops being a number), and counts the
// lines it passes. The first read that fails is remembered; it and every later read leave their
// value untouched, so that a missing or unreadable value leaves it and all after it as they were.
//
// The stream must be seekable: after a failed number the reader goes back to the start of the
// token to quote it as written (an overflowing "1e999" is consumed by the extraction).
class TokenReader {
public:
    explicit TokenReader(std::istream& in);

    // Reads and drops the first line, the header, which is never interpreted. False when the
    // text is empty.
    bool skipHeaderLine(int position, const std::string& what);
    // A whitespace-separated word: a label, a keyword.
    bool readWord(std::string& word, int position, const std::string& what);
    // A number; a decimal comma right after it is a failure of this value.
    bool readNumber(double& value, int position, const std::string& what);
    // Drops the rest of the current line (a remark after a point).
    void skipRestOfLine();
    // The rest of the current line, a remark after a point, without the blanks around it and
    // without a CR; only its first `keep` characters are kept, the rest is dropped.
    void readRestOfLine(std::string& remark, std::size_t keep);
    // Skips whitespace; true when nothing but whitespace was left.
    bool atEnd();

    // The line of the next token (after skipping whitespace with atEnd) or of the last read.
    std::uint64_t line() const { return line_; }
    bool failed() const { return failure_.failed; }
    const TokenFailure& failure() const { return failure_; }

private:
    void skipBlanks();
    void fail(int position, const std::string& what, std::istream::pos_type start);

    std::istream& in_;
    std::uint64_t line_ = 1;
    TokenFailure failure_;
};

} // namespace tallorn
