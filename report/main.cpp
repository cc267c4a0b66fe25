// tallorn-report: one self-contained XHTML page ("report.html") of a run. Reads
// "flowData.dat", "crosssection1.dat" and "crosssection2.dat" from DIR (default: the current
// directory), computes the run through the core library and writes the page into DIR; the
// result files of the release program are neither read nor written.
#include "report/page.hpp"
#include "report/record.hpp"
#include "util/error.hpp"

#include <iostream>
#include <string>

namespace {

void usage(std::ostream& out) {
    out << "Usage: tallorn-report [DIR]\n"
           "Reads flowData.dat, crosssection1.dat and crosssection2.dat in DIR (default: the\n"
           "current directory), computes the run and writes DIR/report.html: the cross-section,\n"
           "the rating curve and the bedload transport of every formula the input allows, with\n"
           "the input parameters and the result rows.\n"
           "  --help   print this text\n";
}

} // namespace

int main(int argc, char** argv) {
    std::string directory = ".";
    bool haveDirectory = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::cerr << "tallorn-report: unknown option " << arg << "\n";
            usage(std::cerr);
            return 2;
        }
        if (haveDirectory) {
            std::cerr << "tallorn-report: one directory at most, found " << directory << " and "
                      << arg << "\n";
            usage(std::cerr);
            return 2;
        }
        directory = arg;
        haveDirectory = true;
    }

    try {
        const tallorn::report::RunRecord run = tallorn::report::computeRun(directory);
        const std::string path = tallorn::report::writeReport(directory, run);
        std::cout << "Report written to " << path << std::endl;
        return 0;
    } catch (const tallorn::Failure& failure) {
        std::cout << failure.message() << std::endl;
        return 1;
    }
}
