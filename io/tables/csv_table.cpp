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

namespace {

// Puts the written part in the place of `path` in one step, so that `path` always holds a
// whole file, the last result or the new one. Over an existing regular file the two names are
// exchanged and the last result, now under the part's name, removed: a rename over it would
// make ext4 (auto_da_alloc) allocate and start writing the new file's blocks and free the old
// one's inside the rename, 0.3 to 1.2 ms a file on the development machine, where the
// exchange takes a tenth of it. Anything else (no file there yet, a folder, a file system that
// cannot exchange) goes through rename, with its own refusals. True when done.
bool replaceBy(const std::string& part, const std::string& path) {
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        // The new file is in place; a last result left under the part's name (unlink refused)
        // is a stray part that the next run into the folder removes.
        ::unlink(part.c_str());
        return true;
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}

} // namespace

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
    if (!replaceBy(part.path(), path)) {
        throw Failure(FailureKind::cannotCreate, "Unable to create " + path);
    }
    part.keep();
}

} // namespace tallorn
