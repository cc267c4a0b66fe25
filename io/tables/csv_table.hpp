#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tallorn {

// A table for spreadsheets and scripts: one header row of column names (lower-case words joined
// by underscores, ending with the unit), then one row per record, fields separated by commas.
// Numbers are written so that they read back as the same double; an empty field stands for a
// value that does not exist (a gap in a record, a formula the input does not allow).
class CsvTable {
public:
    explicit CsvTable(std::vector<std::string> columns);

    // Starts a new row; the cells of the row follow with `cell`, in the order of the columns.
    void row();
    void cell(double value);
    void cell(const std::string& text);
    void emptyCell();
    // `count` cells already written as text and joined by commas, such as cells copied from an
    // earlier row.
    void formattedCells(std::string_view text, std::size_t count);

    // Room for `bytes` bytes of text in all, at once: a long table grown by doubling moves its
    // text to fresh pages each time, and room not written costs no memory.
    void reserve(std::size_t bytes) {
        if (bytes > text_.capacity()) {
            text_.reserve(bytes); // a reserve below the capacity would shrink the text to a copy
        }
    }

    const std::vector<std::string>& columns() const { return columns_; }
    std::size_t rows() const { return rows_; }
    // The whole table, every line ended by "\n". A row with fewer or more cells than columns
    // is a programming error and throws std::logic_error. The second form moves the text out of
    // a table that is done with.
    std::string text() const&;
    std::string text() &&;

private:
    void separate();
    void checkComplete() const;

    std::vector<std::string> columns_;
    std::string text_;     // the header line and the rows since, each ended by "\n" but an open one
    bool rowOpen_ = false; // the last row still takes cells
    std::size_t rowCells_ = 0; // cells of the row being written
    std::size_t rows_ = 0;
};

// `field` added to the end of `text` as a table writes a cell of text: quoted, with its quotes
// doubled, when it holds a comma, a quote or a line end. For cells made once and written on many
// rows with formattedCells.
void appendField(std::string& text, std::string_view field);

// Writes `text` to `path` in one piece: into a temporary file beside it of this process's own
// name (NAME.<pid>.part), then renamed over it, so that a failure leaves an earlier file of that
// name as it was and two runs into the same folder each rename a whole file. The part is removed
// on any failure (and on SIGINT or SIGTERM where the program has asked: removePartsOnSignals);
// the parts that killed runs left in the folder are removed first. Throws Failure (cannotCreate
// or cannotWrite) naming `path`.
void writeTextFile(const std::string& path, const std::string& text);

} // namespace tallorn
