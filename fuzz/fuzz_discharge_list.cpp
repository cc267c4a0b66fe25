// Fuzzes the reader of the discharges a user names for a run (a comma list on the command line
// or a file of one discharge a line) on the fuzzer's bytes. What it accepts must be fit for a
// run: at least one discharge, each finite and greater than 0. A refusal must be a refused input.
#include "util/discharge_list.hpp"
#include "util/error.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

void check(const std::vector<double>& discharges) {
    if (discharges.empty()) {
        std::fprintf(stderr, "an accepted list without a discharge\n");
        std::abort();
    }
    for (const double Q : discharges) {
        if (!std::isfinite(Q) || !(Q > 0.0)) {
            std::fprintf(stderr, "an accepted discharge unfit for a run: %.17g\n", Q);
            std::abort();
        }
    }
}

template <typename Read> void readAndCheck(Read read) {
    try {
        check(read());
    } catch (const tallorn::Failure& failure) {
        if (failure.kind() != tallorn::FailureKind::rejectedInput) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readAndCheck([&] { return tallorn::parseDischargeList(text); });
    readAndCheck([&] {
        std::istringstream in(text);
        return tallorn::readDischargeLines(in, "list.txt");
    });
    return 0;
}
