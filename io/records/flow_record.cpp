/*
 * Turns a gauge's record, from a stream or a path, into a FlowRecord. Both entry points end in
 * readLines, which picks a reader, lets it pass the readings to a StepBuilder and returns what
 * that builder finishes. The reader is chosen once, before its read starts, and the same list of
 * readers supplies the format names shown to users. Failures leave as exceptions, so no partial
 * record is returned.
 */
#include "io/records/flow_record.hpp"

#include "io/records/record_reader.hpp"
#include "io/records/step_builder.hpp"
#include "util/error.hpp"
#include "util/line_reader.hpp"

#include <filesystem>
#include <fstream>
#include <istream>
#include <string>
#include <string_view>

namespace tallorn {

namespace {

// The reader `format` names, or the first that recognises the file.
const RecordReader& readerFor(LineReader& lines, const std::string& format) {
    const std::vector<const RecordReader*>& readers = recordReaders();
    // A named format is matched exactly, case included, and skips recognition, so a user can force
    // a reader on a file that another would claim.
    if (!format.empty()) {
        for (const RecordReader* reader : readers) {
            if (format == reader->name()) {
                return *reader;
            }
        }
        throw Failure(FailureKind::rejectedInput, lines.fileName() + ": no reader of the format " +
                                                      inQuotes(format) + "; the formats are " +
                                                      recordFormatNames());
    }
    const std::string_view first = lines.firstBytes(recognisedBytes);
    // The first match wins, so the order of the list decides when several readers recognise a
    // file.
    for (const RecordReader* reader : readers) {
        if (reader->recognises(first, lines.fileName())) {
            return *reader;
        }
    }
    return delimitedRecordReader();
}

// The record of the lines of `in`, a text of about `bytes` bytes when known, else 0.
FlowRecord readLines(std::istream& in, const std::string& fileName,
                     const FlowRecordOptions& options, std::size_t bytes) {
    if (options.maxStep <= 0) {
        throw Failure(FailureKind::rejectedInput,
                      fileName + ": the longest time a value stands for must be positive, not " +
                          std::to_string(options.maxStep) + " s");
    }
    LineReader lines(in, fileName);
    const RecordReader& reader = readerFor(lines, options.format);
    StepBuilder rows(lines, options);
    rows.reserveFor(bytes);
    rows.record().format = reader.name();
    reader.read(lines, rows);
    return rows.finish();
}

} // namespace

// Unknown parts add no flag. "P:e" gives "P" (1), then "e" (2), so 3; begin is then 4, past the
// size of 3, and the loop ends. An empty code is one empty part and gives 0.
std::uint8_t codeFlagsOf(std::string_view code) {
    std::uint8_t flags = 0;
    for (std::size_t begin = 0; begin <= code.size();) {
        std::size_t end = code.find(':', begin);
        if (end == std::string_view::npos) {
            end = code.size();
        }
        const std::string_view flag = code.substr(begin, end - begin);
        if (flag == "P") {
            flags |= provisionalFlag;
        } else if (flag == "e") {
            flags |= estimatedFlag;
        }
        begin = end + 1;
    }
    return flags;
}

std::vector<std::string> recordFormatNameList() {
    std::vector<std::string> names;
    for (const RecordReader* reader : recordReaders()) {
        names.emplace_back(reader->name());
    }
    return names;
}

std::string recordFormatNames() {
    std::string names;
    for (const RecordReader* reader : recordReaders()) {
        names += (names.empty() ? "" : ", ") + std::string(reader->name());
    }
    return names;
}

FlowRecord readFlowRecord(std::istream& in, const std::string& fileName,
                          const FlowRecordOptions& options) {
    return readLines(in, fileName, options, 0);
}

FlowRecord readFlowRecordFile(const std::string& path, const FlowRecordOptions& options) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + path);
    }
    // The size only serves to reserve room, so a failure to get it is passed on as 0, unknown,
    // instead of thrown.
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    return readLines(in, path, options, error ? 0 : static_cast<std::size_t>(bytes));
}

// The step must be below steps.size(), as neither index is checked; dateTexts, when filled, needs
// one entry per step.
std::string FlowRecord::dateText(std::size_t step) const {
    return dateTexts.empty() ? formatDate(steps[step].start) : dateTexts[step];
}

} // namespace tallorn
