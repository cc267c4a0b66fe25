#include "util/line_reader.hpp"

#include <algorithm>
#include <utility>

namespace tallorn {

namespace {

constexpr std::string_view blanksAndTabs = " \t";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

LineReader::LineReader(std::istream& in, std::string fileName)
    : in_(in), fileName_(std::move(fileName)) {}

bool LineReader::fill() {
    if (ended_) {
        return false;
    }
    constexpr std::size_t chunk = std::size_t{64} * 1024;
    // The bytes already handed out are dropped before the buffer grows.
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    const std::size_t held = buffer_.size();
    buffer_.resize(held + chunk);
    in_.read(buffer_.data() + held, static_cast<std::streamsize>(chunk));
    const auto got = static_cast<std::size_t>(in_.gcount());
    buffer_.resize(held + got);
    if (in_.bad()) {
        throw Failure(FailureKind::rejectedInput,
                      fileName_ + ": cannot be read past line " + std::to_string(number_));
    }
    if (got < chunk) {
        ended_ = true;
    }
    if (!started_ && buffer_.size() >= 3) {
        started_ = true;
        if (buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            start_ = 3;
        }
    } else if (!started_ && ended_) {
        started_ = true;
    }
    return got > 0;
}

std::string_view LineReader::firstBytes(std::size_t count) {
    while (buffer_.size() - start_ < count && fill()) {
    }
    return std::string_view(buffer_).substr(start_, count);
}

bool LineReader::next() {
    for (;;) {
        std::size_t end = buffer_.find('\n', start_);
        while (end == std::string::npos) {
            // One byte more than the longest line for the CR of a CR LF line end.
            if (buffer_.size() - start_ > maxLineBytes + 1) {
                throw Failure(FailureKind::rejectedInput,
                              fileName_ + ", line " + std::to_string(number_ + 1) +
                                  ": the line is longer than " + std::to_string(maxLineBytes) +
                                  " bytes (1 MiB): not a file of values a line");
            }
            const std::size_t searched = buffer_.size() - start_;
            if (!fill()) {
                break;
            }
            end = buffer_.find('\n', start_ + searched);
        }
        if (end == std::string::npos && start_ == buffer_.size()) {
            return false;
        }
        const std::size_t stop = end == std::string::npos ? buffer_.size() : end;
        // A view into the buffer, which stays as it is until the next call.
        line_ = std::string_view(buffer_).substr(start_, stop - start_);
        start_ = end == std::string::npos ? buffer_.size() : end + 1;
        ++number_;
        if (!line_.empty() && line_.back() == '\r') {
            line_.remove_suffix(1);
        }
        if (line_.size() > maxLineBytes) {
            throw Failure(FailureKind::rejectedInput,
                          fileName_ + ", line " + std::to_string(number_) +
                              ": the line is longer than " + std::to_string(maxLineBytes) +
                              " bytes (1 MiB): not a file of values a line");
        }
        // A line of values starts with its first value: the search for it is made only when
        // the line starts with a blank.
        const auto startsBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        const auto first =
            !line_.empty() && !startsBlank(line_.front()) ? 0 : line_.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) {
            continue;
        }
        comment_ = line_[first] == '#';
        if (!comment_ || keepComments_) {
            return true;
        }
    }
}

Failure LineReader::refusalAt(std::uint64_t line, const std::string& what) const {
    return {FailureKind::rejectedInput, fileName_ + ", line " + std::to_string(line) + ": " + what};
}

void splitFields(std::string_view line, FieldSeparator separator,
                 std::vector<std::string_view>& fields) {
    fields.clear();
    // Every value of every line of a record goes through here: the characters are looked at one
    // by one, without a search of the separators' set for each.
    const std::size_t size = line.size();
    if (separator == FieldSeparator::blanks || separator == FieldSeparator::blanksOrCommas) {
        const bool commas = separator == FieldSeparator::blanksOrCommas;
        const auto inRun = [&line, commas](std::size_t i) {
            const char c = line[i];
            return c == ' ' || c == '\t' || (commas && c == ',');
        };
        for (std::size_t begin = 0;;) {
            while (begin < size && inRun(begin)) {
                ++begin;
            }
            if (begin == size) {
                return;
            }
            std::size_t end = begin + 1;
            while (end < size && !inRun(end)) {
                ++end;
            }
            fields.push_back(line.substr(begin, end - begin));
            begin = end;
        }
    }
    const char mark = separator == FieldSeparator::comma ? ','
                      : separator == FieldSeparator::tab ? '\t'
                                                         : ';';
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    for (std::size_t begin = 0;;) {
        // The value's first character other than a blank or a tab, before its mark.
        std::size_t first = begin;
        while (first < size && line[first] != mark && isBlank(line[first])) {
            ++first;
        }
        std::size_t end = first;
        if (first < size && line[first] == '"') {
            // A quoted value runs to its closing quote: a mark inside it is part of the value.
            const auto close = line.find('"', first + 1);
            end = close == std::string_view::npos ? size : close;
        }
        while (end < size && line[end] != mark) {
            ++end;
        }
        std::size_t last = end; // one past the value's last character other than a blank
        while (last > first && isBlank(line[last - 1])) {
            --last;
        }
        fields.push_back(unquoted(line.substr(first, last - first)));
        if (end == size) {
            return;
        }
        begin = end + 1;
    }
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(blanksAndTabs);
    if (first == std::string_view::npos) {
        return text.substr(text.size());
    }
    // In " \t5 8\t " the first kept character is at 2 and the last at 4, so the length is 4 + 1 -
    // 2 = 3.
    return text.substr(first, text.find_last_not_of(blanksAndTabs) + 1 - first);
}

bool holdsDecimalMark(std::string_view text, char mark) {
    // The bounds give each tested character a neighbour on both sides. Writing i + 1 < size()
    // avoids size() - 1, which would wrap around for an empty text.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == mark && isDigit(text[i - 1]) && isDigit(text[i + 1])) {
            return true;
        }
    }
    return false;
}

std::string decimalCommaRefused(std::string_view value) {
    return "decimal comma in " + inQuotes(value) + ": write numbers with a decimal point";
}

std::string inQuotes(std::string_view text) {
    if (text.size() <= maxQuotedBytes) {
        return "\"" + std::string(text) + "\"";
    }
    return "\"" + std::string(text.substr(0, maxQuotedBytes)) + "...\" (" +
           std::to_string(text.size()) + " characters)";
}

std::string_view unquoted(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

} // namespace tallorn
