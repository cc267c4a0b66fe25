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
    cells_.emplace_back();
    cells_.back().reserve(columns_.size());
    ++rows_;
}

void CsvTable::cell(double value) {
    cell(roundTripNumber(value));
}

void CsvTable::cell(const std::string& text) {
    if (cells_.empty() || cells_.back().size() == columns_.size()) {
        throw std::logic_error("CsvTable: a cell beyond the columns of its row");
    }
    // A field with a comma, a quote or a line end is quoted, with quotes doubled.
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
        cells_.back().push_back(text);
        return;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    cells_.back().push_back(quoted + "\"");
}

void CsvTable::emptyCell() {
    cell(std::string());
}

std::string CsvTable::text() const {
    std::string out;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        out += (i == 0 ? "" : ",") + columns_[i];
    }
    out += '\n';
    for (const std::vector<std::string>& cells : cells_) {
        if (cells.size() != columns_.size()) {
            throw std::logic_error("CsvTable: a row with fewer cells than columns");
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            out += (i == 0 ? "" : ",") + cells[i];
        }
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
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw Failure(FailureKind::cannotCreate, "Unable to create " + path);
    }
}

} // namespace tallorn
