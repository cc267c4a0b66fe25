// Tallorn: stage-discharge table and bedload transport capacity of one surveyed river section.
// Reads "flowData.dat", "crosssection1.dat" and "crosssection2.dat" from the working directory
// and writes "ratingCurve.cvs", "hydVar.txt" and "Bedload-Output.txt" there. Arguments are
// ignored. A run that cannot go on prints one message on standard output and ends with exit
// status 1; the result files keep what was written before.
#include "run/run.hpp"
#include "util/error.hpp"

#include <iostream>
#include <limits>

namespace {

// A discharge outside the rating curve: the console lines of the release, then a wait for the
// user's key press.
void reportOutOfRatingCurve() {
    std::cout << "!!!!!!!!!!!!!!!!!!!!!!!! ERROR !!!!!!!!!!!!!!!!!!!!!!!!" << std::endl;
    std::cout << "!!!!!!!!!! Discharge is out of rating curve  !!!!!!!!!!" << std::endl;
    std::cout << "!!!!!!!!!!!!!!!!!!!!!!!! ERROR !!!!!!!!!!!!!!!!!!!!!!!!" << std::endl;
    std::cout << "Press ENTER to continue...\n";
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    std::cin.get();
    std::cout.flush();
}

} // namespace

int main() {
    try {
        tallorn::runRelease(std::string());
        return 0;
    } catch (const tallorn::Failure& failure) {
        if (failure.kind() == tallorn::FailureKind::outOfRatingCurve) {
            reportOutOfRatingCurve();
        } else {
            std::cout << failure.message() << std::endl;
        }
        return 1;
    }
}
