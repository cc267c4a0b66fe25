// Tallorn: stage-discharge table and bedload transport capacity of one surveyed river section.
// Reads "flowData.dat", "crosssection1.dat" and "crosssection2.dat" from the working directory
// and writes "ratingCurve.cvs", "hydVar.txt" and "Bedload-Output.txt" there. Arguments are
// ignored.
#include "app/run.hpp"

int main() {
    return tallorn::runTallorn();
}
