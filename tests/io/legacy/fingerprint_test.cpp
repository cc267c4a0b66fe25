#include "io/legacy/run_inputs.hpp"

#include "util/error.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tallorn {
namespace {

namespace fs = std::filesystem;

// The 64-bit FNV-1a hash as published (offset basis 14695981039346656037, prime
// 1099511628211), as 16 hexadecimal digits.
std::string fnv1a(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char c : bytes) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The published test values of FNV-1a 64, then the fingerprint: the hash of each file's name and
// bytes, each part ended by the byte 0xff.
TEST(SectionFingerprint, IsTheHashOfTheThreeFilesNamesAndBytes) {
    EXPECT_EQ(fnv1a(""), "cbf29ce484222325");
    EXPECT_EQ(fnv1a("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(fnv1a("foobar"), "85944171f73967e8");
    const std::string flow = "h\nvalues 9.5 1 30 64 30 30 \"MPM\"\n";
    const std::string survey = "h\nP1 0 1.5\nP2 3 0\nP3 7 0\nP4 10 1.5\n";
    const std::string zones = "h\nzones -1 11 -1 11\n";
    const std::string end = "\xff";
    const std::string joined = "flowData.dat" + end + flow + end + "crosssection1.dat" + end +
                               survey + end + "crosssection2.dat" + end + zones + end;
    EXPECT_EQ(sectionFingerprintOfTexts(flow, survey, zones), "fnv1a64-" + fnv1a(joined));

    const fs::path dir =
        fs::temp_directory_path() / ("tallorn-fingerprint-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "flowData.dat", std::ios::binary) << flow;
    std::ofstream(dir / "crosssection1.dat", std::ios::binary) << survey;
    std::ofstream(dir / "crosssection2.dat", std::ios::binary) << zones;
    EXPECT_EQ(sectionFingerprint(dir.string()), "fnv1a64-" + fnv1a(joined));
    // A text moved from the end of one file to the start of the next is another section.
    EXPECT_NE(sectionFingerprintOfTexts(flow + "h", survey.substr(1), zones),
              sectionFingerprintOfTexts(flow, survey, zones));
    fs::remove(dir / "crosssection2.dat");
    EXPECT_EQ(sectionFingerprint(dir.string()), "");
    fs::remove_all(dir);
}

// The inputs and the fingerprint read at once, each file once: the fingerprint of the bytes, the
// inputs of readRunInputs, and its refusals in its order (the flow data before the geometry).
TEST(SectionFingerprint, ReadWithTheInputsIsTheSameAsEachAlone) {
    const std::string flow = "h\nvalues 9.5 1 30 64 30 30 \"MPM\"\n";
    const std::string survey = "h\nP1 0 1.5\nP2 3 0\nP3 7 0\nP4 10 1.5\n";
    const std::string zones = "h\nzones -1 11 -1 11\n";
    const std::string end = "\xff";
    const std::string joined = "flowData.dat" + end + flow + end + "crosssection1.dat" + end +
                               survey + end + "crosssection2.dat" + end + zones + end;
    const fs::path dir =
        fs::temp_directory_path() / ("tallorn-fingerprinted-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "flowData.dat", std::ios::binary) << flow;
    std::ofstream(dir / "crosssection1.dat", std::ios::binary) << survey;
    std::ofstream(dir / "crosssection2.dat", std::ios::binary) << zones;
    const FingerprintedInputs read = readFingerprintedInputs(dir.string());
    const RunInputs alone = readRunInputs(dir.string());
    EXPECT_EQ(read.fingerprint, "fnv1a64-" + fnv1a(joined));
    EXPECT_EQ(read.inputs.flowData.designQ, 9.5);
    EXPECT_EQ(read.inputs.flowData.slope, alone.flowData.slope);
    EXPECT_EQ(read.inputs.flowData.d90, alone.flowData.d90);
    ASSERT_EQ(read.inputs.survey.points.size(), 4U);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read.inputs.survey.points[i].station, alone.survey.points[i].station);
        EXPECT_EQ(read.inputs.survey.points[i].elevation, alone.survey.points[i].elevation);
    }
    EXPECT_EQ(read.inputs.warnings, alone.warnings);

    const auto messageOf = [&](auto read) {
        try {
            read(dir.string());
        } catch (const Failure& failure) {
            return std::to_string(static_cast<int>(failure.kind())) + " " + failure.message();
        }
        return std::string("accepted");
    };
    // A negative design discharge and no zones file: the flow data is refused first.
    fs::remove(dir / "crosssection2.dat");
    EXPECT_EQ(messageOf(readFingerprintedInputs), messageOf(readRunInputs));
    std::ofstream(dir / "flowData.dat", std::ios::binary)
        << "h\nvalues -9.5 1 30 64 30 30 \"MPM\"\n";
    const std::string refused = messageOf(readFingerprintedInputs);
    EXPECT_NE(refused.find("design discharge"), std::string::npos) << refused;
    EXPECT_EQ(refused, messageOf(readRunInputs));
    fs::remove_all(dir);
}

} // namespace
} // namespace tallorn
