/*
 * Collects the rows of a CSV table in body_ and puts the header before them only when text() is
 * called; a free function writes text to disk by way of a temporary file. row() must come before
 * the first cell, and a row must be full before the next row() or text(), else std::logic_error is
 * thrown. body_ has a line end between rows but none after the last, which text() adds.
 */
#include "output/csv_table.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace tallorn {

CsvTable::CsvTable(std::vector<std::string> columns) : columns_(std::move(columns)) {}

void CsvTable::row() {
    if (rows_ > 0) {
        if (rowCells_ != columns_.size()) {
            throw std::logic_error("CsvTable: a row with fewer cells than columns");
        }
        body_ += '\n';
    }
    rowCells_ = 0;
    ++rows_;
}

void CsvTable::separate() {
    if (rows_ == 0 || rowCells_ == columns_.size()) {
        throw std::logic_error("CsvTable: a cell beyond the columns of its row");
    }
    // The count decides, not the text so far: an empty first cell followed by 2 gives ",2".
    if (rowCells_ > 0) {
        body_ += ',';
    }
    ++rowCells_;
}

void CsvTable::cell(double value) {
    separate();
    body_ += roundTripNumber(value);
}

void CsvTable::cell(const std::string& text) {
    separate();
    // A field with a comma, a quote or a line end is quoted, with quotes doubled.
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
        body_ += text;
        return;
    }
    body_ += '"';
    for (const char c : text) {
        body_ += c;
        if (c == '"') {
            body_ += '"';
        }
    }
    body_ += '"';
}

void CsvTable::emptyCell() {
    separate();
}

std::string CsvTable::text() const {
    if (rows_ > 0 && rowCells_ != columns_.size()) {
        throw std::logic_error("CsvTable: a row with fewer cells than columns");
    }
    std::string out;
    out.reserve(body_.size() + 64 * columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        out += (i == 0 ? "" : ",") + columns_[i];
    }
    out += '\n';
    // Without rows the result is the header line alone, with no blank line after it.
    if (rows_ > 0) {
        out += body_;
        out += '\n';
    }
    return out;
}

void writeTextFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw Failure(FailureKind::cannotCreate, "Unable to create " + path);
        }
        out << text;
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            throw Failure(FailureKind::cannotWrite, "Unable to write " + path);
        }
    }
    // The block above has closed the stream by now, so the temporary file is complete before it
    // takes the final name.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw Failure(FailureKind::cannotCreate, "Unable to create " + path);
    }
}

} // namespace tallorn
