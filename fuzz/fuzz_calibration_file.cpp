// Fuzzes the reader of fit-calibration.csv on the fuzzer's bytes as the file text. What it
// accepts must be rows a run can compute with: each named once, of a known law and formula, and
// every value it reads of a fitted row a positive finite number where it multiplies a rate or
// gives a roughness (b finite), within its range (k_main, factor, b). A refusal must be a refused
// input that names the file.
#include "core/transport/registry.hpp"
#include "core/value_ranges.hpp"
#include "io/tables/calibration_file.hpp"
#include "util/error.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr const char* fileName = "fit-calibration.csv";

// Aborting, not throwing, makes the fuzzer keep the input as a crash, and the handler for Failure
// below cannot swallow it.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "accepted calibration unfit for a run: %s\n", what);
    std::abort();
}

bool positive(double value) {
    return std::isfinite(value) && value > 0.0;
}

// The kinds of row are taken in turn: choices among rows and power laws return early, so the
// checks from the law down see only rows that compute with a formula.
void checkRow(const tallorn::CalibrationEntry& row) {
    using tallorn::CalibrationMethod;
    if (!std::isnan(row.weight) && !(row.weight >= 0.0 && row.weight <= 1.0)) {
        fail("a weight outside 0 to 1");
    }
    // NaN marks a number the row does not give, so factor and a must both be NaN here.
    if (row.method == CalibrationMethod::stack || row.method == CalibrationMethod::best) {
        if (!row.law.empty() || !row.formula.empty() || !std::isnan(row.factor) ||
            !std::isnan(row.a)) {
            fail("a choice among the rows with parameters of its own");
        }
        if (row.method == CalibrationMethod::best && row.chooses.empty()) {
            fail("a best row that chooses nothing");
        }
        return;
    }
    if (row.method == CalibrationMethod::power) {
        if (!row.law.empty() || !row.formula.empty()) {
            fail("a power law with a law or a formula");
        }
        // b is an exponent and may be 0, which positive() would refuse; a and the smearing factor
        // multiply the rate and may not.
        if (row.fitted() && !(positive(row.a) && std::isfinite(row.b) && positive(row.smearing))) {
            fail("a fitted power law without a, b and its smearing factor");
        }
        if (row.fitted() && !tallorn::exponentRange.holds(row.b)) {
            fail("an exponent outside its range");
        }
        return;
    }
    if (row.law != "constant" && row.law != "vpe") {
        fail("an unknown law");
    }
    // The lookup gives null for an unknown slug; since fail() never returns, the pointer can be
    // used further down.
    const tallorn::FormulaInfo* formula = tallorn::findFormulaBySlug(row.formula);
    if (formula == nullptr) {
        fail("an unknown formula");
    }
    // The law decides which roughness is needed: kMain for "constant", d84Mm for "vpe", the only
    // other law that gets this far.
    if (row.law == "constant" ? !positive(row.kMain) : !positive(row.d84Mm)) {
        fail("a law without its roughness");
    }
    if (row.law == "constant" && !tallorn::stricklerRange.holds(row.kMain)) {
        fail("a main-channel coefficient outside its range");
    }
    if (formula->beds == tallorn::Beds::surface && row.grainSizesFile.empty()) {
        fail("a formula of the surface without its curve");
    }
    if (row.fitted() && row.method != CalibrationMethod::none && !positive(row.factor)) {
        fail("a fitted factor that is not positive");
    }
    // Narrower than the test before it: a factor of 0.01 is positive but lies below the lower
    // limit of 0.05.
    if (row.fitted() && row.method != CalibrationMethod::none &&
        !tallorn::criticalFactorRange.holds(row.factor)) {
        fail("a factor outside its range");
    }
    if (row.fitted() && row.method == CalibrationMethod::factorScale &&
        !(positive(row.scale) && positive(row.smearing))) {
        fail("a fitted factor+scale without its scale and smearing factor");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built with the size, the text keeps any zero bytes among the input and may be empty.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    try {
        const tallorn::CalibrationFile file = tallorn::readCalibration(in, fileName);
        if (file.rows.empty()) {
            fail("no row");
        }
        std::set<std::string> names;
        for (const tallorn::CalibrationEntry& row : file.rows) {
            checkRow(row);
            // insert() gives false in `second` when the set already holds the name, so the second
            // of two equal names stops the run.
            if (!names.insert(row.name()).second) {
                fail("a row named twice");
            }
        }
    } catch (const tallorn::Failure& failure) {
        // Only a Failure is caught; an exception of another type leaves the function and ends the
        // run as a crash.
        if (failure.kind() != tallorn::FailureKind::rejectedInput) {
            fail("a failure other than a refused input");
        }
        // rfind from position 0 can match only at the start, so a message that names the file
        // later on does not pass.
        if (failure.message().rfind(fileName, 0) != 0) {
            fail("a refusal that does not name the file");
        }
    }
    return 0;
}
