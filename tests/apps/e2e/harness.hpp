#pragma once

// Runs the built programs in throw-away working directories and reads back what they leave:
// exit status, standard output and error, and the three result files.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tallorn::e2e {

inline const std::string programV3 = TALLORN_V3;
inline const std::string programV2 = TALLORN_V2;
inline const std::string fixturesDir = TALLORN_FIXTURES;
inline const std::string examplesDir = TALLORN_EXAMPLES;

inline const std::array<std::string, 3> inputNames = {"flowData.dat", "crosssection1.dat",
                                                      "crosssection2.dat"};
inline const std::array<std::string, 3> resultNames = {"ratingCurve.cvs", "hydVar.txt",
                                                       "Bedload-Output.txt"};
inline const std::string hydVarHeader = "WSE_Cal\tXT\n";
inline const std::string bedloadHeader = "Q_cms\tQG0_kg_s\tQG0_l_s\tQGD_kg_s\tQGD_l_s\n";

// A fresh directory under the system's temporary directory; removed with all it holds (also
// after its permissions were taken away).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// What stands at a path: nothing, a directory, a regular file with its content, or something
// else (a device, which is never read).
struct Found {
    enum Kind { absent, directory, file, other } kind = absent;
    std::string content;
};
std::ostream& operator<<(std::ostream& out, const Found& found);
Found look(const std::string& path);

void writeFile(const std::string& path, const std::string& content);
// Copies every file of an input-set folder (fixture or example) into `to`.
void copyInputSet(const std::string& from, const std::string& to);
// The folders of an input-set directory, sorted by name.
std::vector<std::string> inputSets(const std::string& directory);

enum class Stdin { devNull, closed };

struct RunResult {
    bool timedOut = false;
    bool exited = false; // ended by exit, not by a signal
    int exitStatus = -1;
    int signal = 0;
    std::string out;
    std::string err;
};
std::ostream& operator<<(std::ostream& out, const RunResult& run);

// Runs `program` with `arguments` (none by default) in `directory`, standard input from
// /dev/null or closed, standard output and error captured. A run that outlives `timeout` is
// killed and reported as timed out.
RunResult runProgram(const std::string& program, const std::string& directory,
                     Stdin input = Stdin::devNull,
                     std::chrono::seconds timeout = std::chrono::seconds(120),
                     const std::vector<std::string>& arguments = {});

struct Outcome {
    RunResult result;
    std::array<Found, 3> files; // in the order of resultNames
};
// Copies an input set into a fresh directory, runs the program there, reads its results and
// removes the directory.
Outcome runInputSet(const std::string& inputSet, const std::string& program,
                    Stdin input = Stdin::devNull);

// The three result files of `directory`, in the order of resultNames.
std::array<Found, 3> readResults(const std::string& directory);

// Lines of a text, each without its line end; a last line without a line end counts too.
std::vector<std::string> splitLines(const std::string& text);
std::vector<std::string> splitFields(const std::string& line, char separator = '\t');
// Reads a whole field as a number in the classic locale; fails the test if it is not one.
double toNumber(const std::string& field);

// The largest rounding error of a value written with the stream's default six significant
// digits: half a unit in its sixth digit.
double sixDigitRounding(double value);
// `printed` is `reference` as written with six significant digits: it differs by no more than
// the rounding of the print, plus `uncertainty` of the reference itself.
::testing::AssertionResult printedAs(const std::string& printed, double reference,
                                     double uncertainty = 0.0);

} // namespace tallorn::e2e
