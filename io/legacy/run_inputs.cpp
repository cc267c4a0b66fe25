/*
 * Assembles the checked inputs of a run from a directory, from values or from texts, and computes
 * the fingerprint that ties a result to its three input files. Each way in checks the flow data
 * before the geometry, throws at the first refusal, and gathers warnings only once both parts are
 * accepted. Reading with a fingerprint parses and hashes the same strings in memory, so the two
 * describe the same bytes.
 */
#include "io/legacy/run_inputs.hpp"

#include "io/legacy/flow_data_file.hpp"
#include "io/legacy/geometry_file.hpp"
#include "io/legacy/geometry_warnings.hpp"
#include "util/error.hpp"
#include "util/files.hpp"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <utility>

namespace tallorn {

namespace {

void gatherWarnings(RunInputs& inputs) {
    // The assignment replaces whatever warnings were there, so this runs once, after both parts
    // are set. The geometry's texts are then appended, which keeps the flow data's first.
    inputs.warnings = flowDataWarnings(inputs.flowData);
    for (std::string& text : geometryWarnings(inputs.survey)) {
        inputs.warnings.push_back(std::move(text));
    }
}

// The bytes of the file `name` in `directory`, opened as the readers open it; refused as they
// refuse a file they cannot open.
std::string inputText(const std::string& directory, const std::string& name) {
    std::ifstream in;
    if (!openInput(in, pathIn(directory, name))) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + name);
    }
    std::ostringstream bytes;
    // Inserting an empty file's buffer sets the fail state of `bytes`, but str() still gives the
    // empty text, so an empty file is left for the reader to judge.
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

RunInputs readRunInputs(const std::string& directory) {
    RunInputs inputs;
    inputs.flowData = readCheckedFlowData(directory);
    inputs.survey = readCheckedGeometry(directory);
    gatherWarnings(inputs);
    return inputs;
}

RunInputs inputsFromValues(FlowData flowData, Survey survey) {
    if (const std::string problem = checkFlowData(flowData); !problem.empty()) {
        throw Failure(FailureKind::rejectedInput, problem);
    }
    // The problem is left empty because no file was read, so a refusal here comes from checking
    // the values themselves. The survey is moved in and taken back out below; the parameter must
    // not be used after this line.
    GeometryReading reading{std::move(survey), {}};
    if (const std::string problem = checkGeometry(reading); !problem.empty()) {
        throw Failure(FailureKind::rejectedInput, problem);
    }
    RunInputs inputs;
    inputs.flowData = std::move(flowData);
    inputs.survey = std::move(reading.survey);
    gatherWarnings(inputs);
    return inputs;
}

std::string sectionFingerprintOfTexts(const std::string& flowDataText,
                                      const std::string& surveyText, const std::string& zonesText) {
    // FNV-1a, 64 bits: offset basis and prime of the published function.
    std::uint64_t hash = 14695981039346656037ULL;
    const auto add = [&hash](const std::string& bytes) {
        for (const char c : bytes) {
            // The cast matters where char is signed: a byte 0xE9 would otherwise be extended to 64
            // bits with leading ones and give another hash. The multiplication is meant to wrap
            // modulo 2^64.
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
        hash ^= 0xffU; // a byte that ends each part, so that the parts cannot shift
        hash *= 1099511628211ULL;
    };
    const std::string texts[] = {flowDataText, surveyText, zonesText};
    const char* names[] = {"flowData.dat", "crosssection1.dat", "crosssection2.dat"};
    for (std::size_t i = 0; i < 3; ++i) {
        add(names[i]);
        add(texts[i]);
    }
    static const char digits[] = "0123456789abcdef";
    // The hash named, so that no table reader takes it for a number.
    std::string text = "fnv1a64-" + std::string(16, '0');
    // The text is 24 characters long, so i runs from 23 down to 8 and fills the digits from the
    // lowest four bits upwards. Leading zeros stay, which keeps the length fixed.
    for (std::size_t i = text.size(); i-- > text.size() - 16;) {
        text[i] = digits[hash & 0xfU];
        hash >>= 4;
    }
    return text;
}

std::string sectionFingerprint(const std::string& directory) {
    std::string texts[3];
    const char* names[] = {"flowData.dat", "crosssection1.dat", "crosssection2.dat"};
    for (std::size_t i = 0; i < 3; ++i) {
        std::ifstream in(pathIn(directory, names[i]), std::ios::binary);
        if (!in) {
            // One file that cannot be opened empties the whole result instead of throwing, so a
            // caller must test for an empty fingerprint.
            return {};
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        texts[i] = bytes.str();
    }
    return sectionFingerprintOfTexts(texts[0], texts[1], texts[2]);
}

FingerprintedInputs readFingerprintedInputs(const std::string& directory) {
    // In the order of readRunInputs: the flow data read and checked before the geometry files
    // are opened.
    FingerprintedInputs read;
    RunInputs& inputs = read.inputs;
    const std::string flowDataText = inputText(directory, "flowData.dat");
    std::istringstream flowIn(flowDataText);
    inputs.flowData = readFlowDataFrom(flowIn);
    if (const std::string problem = checkFlowData(inputs.flowData); !problem.empty()) {
        throw Failure(FailureKind::rejectedInput, problem);
    }
    // A default Survey supplies the names of the two geometry files. Both are loaded before either
    // is parsed, so a missing second file is reported ahead of bad content in the first.
    const Survey names;
    const std::string surveyText = inputText(directory, names.surveyFile);
    const std::string zonesText = inputText(directory, names.zonesFile);
    std::istringstream surveyIn(surveyText);
    std::istringstream zonesIn(zonesText);
    inputs.survey = readCheckedGeometry(surveyIn, zonesIn);
    gatherWarnings(inputs);
    read.fingerprint = sectionFingerprintOfTexts(flowDataText, surveyText, zonesText);
    return read;
}

RunInputs inputsFromTexts(const std::string& flowDataText, const std::string& surveyText,
                          const std::string& zonesText) {
    RunInputs inputs;
    std::istringstream flowIn(flowDataText);
    // The flow data is parsed and checked before the geometry texts are looked at, so when both
    // are bad the flow data's message is the one thrown.
    inputs.flowData = readFlowDataFrom(flowIn);
    if (const std::string problem = checkFlowData(inputs.flowData); !problem.empty()) {
        throw Failure(FailureKind::rejectedInput, problem);
    }
    std::istringstream surveyIn(surveyText);
    std::istringstream zonesIn(zonesText);
    inputs.survey = readCheckedGeometry(surveyIn, zonesIn);
    gatherWarnings(inputs);
    return inputs;
}

} // namespace tallorn
