// Tallorn: stage-discharge table and bedload transport capacity of one surveyed river section.
// Reads "flowData.dat", "crosssection1.dat" and "crosssection2.dat" from the working directory
// and writes "ratingCurve.cvs", "hydVar.txt" and "Bedload-Output.txt" there. "--help" or
// "--version" as the first argument prints the usage or the version and touches no file; every
// other argument is ignored. A run that cannot go on prints one message on standard output and
// ends with exit status 1; input that is refused leaves the result files of an earlier run as
// they were. What looks wrong in input that is run goes to standard error, one "warning: " line
// each.
#include "analysis/release_run/release_run.hpp"
#include "core/release_policy.hpp"
#include "util/error.hpp"

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <limits>
#include <string>

namespace {

// The one place where the two programs differ: TALLORN_RELEASE2 builds release 2.
#ifdef TALLORN_RELEASE2
constexpr const char* programName = "Tallorn-V2";
constexpr const char* programVersion = "2.0";
constexpr tallorn::ReleasePolicy policy = tallorn::release2Policy;
#else
constexpr const char* programName = "Tallorn-V3";
constexpr const char* programVersion = "3.0";
constexpr tallorn::ReleasePolicy policy = tallorn::release3Policy;
#endif

void printVersion() {
    std::cout << programName << " " << programVersion;
#ifdef TALLORN_COMMIT
    std::cout << " (commit " << TALLORN_COMMIT << ")";
#endif
    std::cout << std::endl;
}

void printUsage() {
    std::cout << "Usage: " << programName << " [--help | --version]\n"
              << "Run in the folder of a section: reads flowData.dat, crosssection1.dat and\n"
              << "crosssection2.dat, writes ratingCurve.cvs, hydVar.txt and Bedload-Output.txt.\n"
              << "Refused input: one message on standard output, exit status 1, result files\n"
              << "untouched. Warnings: standard error, one \"warning: \" line each.\n"
              << "  --help     print this text and exit\n"
              << "  --version  print the version and exit" << std::endl;
}

// A discharge outside the rating curve: the console lines of the release on standard output,
// the discharge and the range of the table on standard error, then a wait for the user's key
// press when a user sits at a terminal. A batch run never waits and leaves its standard input
// unread, which a shell loop reads from.
void reportOutOfRatingCurve(const tallorn::Failure& failure) {
    std::cout << "!!!!!!!!!!!!!!!!!!!!!!!! ERROR !!!!!!!!!!!!!!!!!!!!!!!!" << std::endl;
    std::cout << "!!!!!!!!!! Discharge is out of rating curve  !!!!!!!!!!" << std::endl;
    std::cout << "!!!!!!!!!!!!!!!!!!!!!!!! ERROR !!!!!!!!!!!!!!!!!!!!!!!!" << std::endl;
    std::cout << "Press ENTER to continue...\n";
    std::cout.flush();
    std::cerr << failure.message() << std::endl;
    if (isatty(0) == 1) {
        std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        std::cin.get();
    }
    std::cout.flush();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        printUsage();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        printVersion();
        return 0;
    }
    try {
        tallorn::runRelease(std::string(), policy, [](const std::string& text) {
            std::cerr << "warning: " << text << std::endl;
        });
        return 0;
    } catch (const tallorn::Failure& failure) {
        if (failure.kind() == tallorn::FailureKind::outOfRatingCurve) {
            reportOutOfRatingCurve(failure);
        } else {
            std::cout << failure.message() << std::endl;
        }
        return 1;
    }
}
