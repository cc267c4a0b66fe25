#include "io/tables/csv_table.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"
#include "util/part_files.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallorn {

CsvTable::CsvTable(std::vector<std::string> columns) : columns_(std::move(columns)) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        text_ += (i == 0 ? "" : ",") + columns_[i];
    }
    text_ += '\n';
}

void CsvTable::row() {
    if (rowOpen_) {
        checkComplete();
        text_ += '\n';
    }
    rowOpen_ = true;
    rowCells_ = 0;
    ++rows_;
}

void CsvTable::separate() {
    if (!rowOpen_ || rowCells_ == columns_.size()) {
        throw std::logic_error("CsvTable: a cell beyond the columns of its row");
    }
    if (rowCells_ > 0) {
        text_ += ',';
    }
    ++rowCells_;
}

void CsvTable::cell(double value) {
    separate();
    appendRoundTripNumber(text_, value);
}

void CsvTable::cell(const std::string& text) {
    separate();
    appendField(text_, text);
}

void appendField(std::string& text, std::string_view field) {
    // A field with a comma, a quote or a line end is quoted, with quotes doubled.
    const bool plain = std::none_of(field.begin(), field.end(), [](char c) {
        return c == ',' || c == '"' || c == '\n' || c == '\r';
    });
    if (plain) {
        text += field;
        return;
    }
    text += '"';
    for (const char c : field) {
        text += c;
        if (c == '"') {
            text += '"';
        }
    }
    text += '"';
}

void CsvTable::emptyCell() {
    separate();
}

void CsvTable::formattedCells(std::string_view text, std::size_t count) {
    if (count == 0) {
        return;
    }
    // separate() counts only the first cell of the block, so the whole count is checked here,
    // before anything is written. With 5 columns and 2 cells written, a count of 3 passes:
    // separate() makes it 3 and the other two make it 5.
    if (rowOpen_ && rowCells_ + count > columns_.size()) {
        throw std::logic_error("CsvTable: a cell beyond the columns of its row");
    }
    separate();
    rowCells_ += count - 1;
    text_ += text;
}

void CsvTable::checkComplete() const {
    if (rowOpen_ && rowCells_ != columns_.size()) {
        throw std::logic_error("CsvTable: a row with fewer cells than columns");
    }
}

std::string CsvTable::text() const& {
    checkComplete();
    return rowOpen_ ? text_ + '\n' : text_;
}

std::string CsvTable::text() && {
    checkComplete();
    if (rowOpen_) {
        text_ += '\n';
    }
    // text_ is a member, so a plain return would copy it.
    return std::move(text_);
}

void writeTextFile(const std::string& path, const std::string& text) {
    removeStrayParts(std::filesystem::path(path).parent_path().string());
    // The part is removed when anything below fails, and on SIGINT or SIGTERM.
    PartFile part(partPathOf(path));
    {
        std::ofstream out(part.path(), std::ios::binary | std::ios::trunc);
        if (!out) {
            throw Failure(FailureKind::cannotCreate, "Unable to create " + path);
        }
        out << text;
        out.flush();
        if (!out) {
            throw Failure(FailureKind::cannotWrite, "Unable to write " + path);
        }
    }
    // Over a last result ext4 allocates the new file's blocks and starts writing them inside
    // the rename, under the folder's lock, one file after another: started here, on the thread
    // that wrote the file, the rename finds nothing left to start.
    if (struct stat existing{}; ::stat(path.c_str(), &existing) == 0) {
        if (const int fd = ::open(part.path().c_str(), O_WRONLY | O_CLOEXEC); fd >= 0) {
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            ::close(fd);
        }
    }
    if (std::rename(part.path().c_str(), path.c_str()) != 0) {
        throw Failure(FailureKind::cannotCreate, "Unable to create " + path);
    }
    part.keep();
}

} // namespace tallorn
