#pragma once

#include "io/records/step_builder.hpp"
#include "util/line_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallorn {

// The reader of one format of a gauge's record. Each format is one file of io/records/ that
// defines its reader; the readers share the line rules (LineReader) and the step builder, which
// turns the readings they hand it into steps of time.
class RecordReader {
public:
    RecordReader() = default;
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;
    virtual ~RecordReader() = default;

    // The name --format gives it: "delimited", "rdb", "exchange".
    virtual const char* name() const = 0;
    // Whether a file whose first bytes (up to recognisedBytes, after a byte-order mark) are
    // `firstBytes` and whose name is `fileName` is one of this format.
    virtual bool recognises(std::string_view firstBytes, std::string_view fileName) const = 0;
    // Reads the lines of the file, from its start, and hands each reading to `rows`: its time,
    // its value, its code, at the line the line reader stands at.
    virtual void read(LineReader& lines, StepBuilder& rows) const = 0;
};

// How much of a file a reader looks at to recognise it.
inline constexpr std::size_t recognisedBytes = std::size_t{64} * 1024;

// The readers, in the order they are asked whether they recognise a file: the delimited table,
// which takes any, last.
const std::vector<const RecordReader*>& recordReaders();

const RecordReader& delimitedRecordReader();
const RecordReader& rdbRecordReader();
const RecordReader& exchangeRecordReader();

// The header line of a table of columns, which the delimited and the rdb reader share.
struct RecordHeader {
    FieldSeparator separator = FieldSeparator::comma;
    std::string text;
    std::vector<std::string> names;
    std::uint64_t line = 0;

    // The names, quoted, for a refusal.
    std::string listedNames() const;
    // The column named `name`, or names.size().
    std::size_t columnNamed(std::string_view name) const;
};

// The separator a header line sets for every line of its file: commas when it holds one, else
// tabs, else semicolons, else runs of blanks.
FieldSeparator separatorOf(std::string_view headerLine);

// The header line the line reader stands at; refused when it holds a date where the names
// should be.
RecordHeader readRecordHeader(const LineReader& lines);

// The column of the readings' data codes: one named "code" in any case, else "<column>_cd" of
// the discharge column, else the one column whose name ends in "_cd"; names.size() for none.
// `skip` are columns that are no code (the Geological Survey's agency_cd and tz_cd).
std::size_t codeColumn(const RecordHeader& header, std::size_t column,
                       const std::vector<std::string_view>& skip);

} // namespace tallorn
