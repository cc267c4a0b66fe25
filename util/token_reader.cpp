/*
 * Turns a stream into words, numbers and remarks for a caller that asks for them in file order,
 * counting each LF as it is consumed. The reads share the stream position, line_ and failure_.
 * Blanks are skipped by hand before a value so that the count already stands at the line of that
 * value when it is read or refused. Once fail() has filled failure_, later calls return before
 * touching the stream.
 */
#include "util/token_reader.hpp"

#include <cctype>
#include <limits>
#include <locale>

namespace tallorn {

TokenReader::TokenReader(std::istream& in) : in_(in) {
    in_.imbue(std::locale::classic());
}

void TokenReader::skipBlanks() {
    while (in_.good()) {
        const int next = in_.peek();
        if (next == std::char_traits<char>::eof() || std::isspace(next) == 0) {
            return;
        }
        if (in_.get() == '\n') {
            ++line_;
        }
    }
}

bool TokenReader::atEnd() {
    if (failure_.failed) {
        return true;
    }
    skipBlanks();
    return !in_.good() || in_.peek() == std::char_traits<char>::eof();
}

// A start of -1 means the text ended before the value. Otherwise the state is cleared first, since
// seekg does nothing on a failed stream, and the token is read again as text: "1e999" overflows as
// a number but is quoted whole.
void TokenReader::fail(int position, const std::string& what, std::istream::pos_type start) {
    in_.clear();
    failure_.failed = true;
    failure_.position = position;
    failure_.what = what;
    failure_.line = line_;
    if (start != std::istream::pos_type(-1)) {
        in_.seekg(start);
    }
    std::string token;
    if (start != std::istream::pos_type(-1) && in_ >> token) {
        failure_.found = token;
    } else {
        failure_.endOfFile = true;
    }
    in_.setstate(std::ios::failbit);
}

bool TokenReader::skipHeaderLine(int position, const std::string& what) {
    if (failure_.failed) {
        return false;
    }
    std::string header;
    if (!std::getline(in_, header)) {
        failure_.failed = true;
        failure_.position = position;
        failure_.what = what;
        failure_.line = line_;
        failure_.endOfFile = true;
        return false;
    }
    if (!in_.eof()) {
        ++line_;
    }
    return true;
}

bool TokenReader::readWord(std::string& word, int position, const std::string& what) {
    if (failure_.failed) {
        return false;
    }
    skipBlanks();
    std::string token;
    if (!(in_ >> token)) {
        fail(position, what, std::istream::pos_type(-1));
        return false;
    }
    word = token;
    return true;
}

bool TokenReader::readNumber(double& value, int position, const std::string& what) {
    if (failure_.failed) {
        return false;
    }
    skipBlanks();
    if (!in_.good() || in_.peek() == std::char_traits<char>::eof()) {
        fail(position, what, std::istream::pos_type(-1));
        return false;
    }
    const std::istream::pos_type start = in_.tellg();
    double number = 0.0;
    if (!(in_ >> number)) {
        fail(position, what, start);
        return false;
    }
    // "3,5" reads as 3, then the comma and the digit make it fail with ",5" as the text found. In
    // "3, 5" the value is 3 and the stream goes back to the comma, which the next read meets.
    if (in_.good() && in_.peek() == ',') {
        const std::istream::pos_type comma = in_.tellg();
        in_.get();
        const int next = in_.peek();
        if (next != std::char_traits<char>::eof() && std::isdigit(next) != 0) {
            fail(position, what, comma);
            failure_.decimalComma = true;
            return false;
        }
        in_.clear();
        in_.seekg(comma);
    }
    value = number;
    return true;
}

void TokenReader::skipRestOfLine() {
    if (failure_.failed) {
        return;
    }
    in_.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    if (!in_.eof()) {
        ++line_;
    }
}

void TokenReader::readRestOfLine(std::string& remark, std::size_t keep) {
    remark.clear();
    if (failure_.failed) {
        return;
    }
    std::istream::int_type c = in_.get();
    while (c != std::istream::traits_type::eof() && c != '\n') {
        // Characters past the limit are still consumed, so the next read starts on a new line.
        // Leading blanks count towards it: with keep 5, "  abcdef" gives "abc".
        if (remark.size() < keep) {
            remark += static_cast<char>(c);
        }
        c = in_.get();
    }
    if (c == '\n') {
        ++line_;
    } else {
        // get() at the end sets failbit as well as eofbit; dropping failbit lets a last line
        // without LF count as read.
        in_.clear(in_.rdstate() & ~std::ios::failbit);
    }
    const std::size_t first = remark.find_first_not_of(" \t\r");
    const std::size_t last = remark.find_last_not_of(" \t\r");
    remark = first == std::string::npos ? std::string() : remark.substr(first, last - first + 1);
}

} // namespace tallorn
