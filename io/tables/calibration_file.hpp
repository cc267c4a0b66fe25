#pragma once

// The calibrations of a fit read back from fit-calibration.csv (the table `tallorn fit --samples`
// writes), so that `run`, `yield` and `report` compute with a calibrated roughness and formula.

#include <cstdint>
#include <istream>
#include <limits>
#include <string>
#include <vector>

namespace tallorn {

// How a formula is calibrated to bedload samples, or the samples' own power law; and the two
// choices among those rows: the stack of them all by their weights, and the best out of sample.
enum class CalibrationMethod { none, factor, factorScale, power, stack, best };
// "none", "factor", "factor+scale", "power", "stack", "best": as the tables name the method.
const char* calibrationMethodName(CalibrationMethod method);

// The columns of fit-calibration.csv that every such file holds, in the order the fit writes
// them.
const std::vector<std::string>& calibrationColumns();
// The column after them that records the section the rows were fitted on (the fingerprint of its
// three input files), which files written before it was recorded lack.
inline constexpr const char* sectionFingerprintColumn = "section_fingerprint";

// One row of fit-calibration.csv. Numbers that the row leaves empty are NaN.
struct CalibrationEntry {
    std::uint64_t line = 0; // of the file
    std::string law;        // "constant" or "vpe"; empty for the power law
    std::string formula;    // the formula's slug; empty for the power law
    CalibrationMethod method = CalibrationMethod::none;
    double kMain = std::numeric_limits<double>::quiet_NaN(); // m^(1/3)/s
    double d84Mm = std::numeric_limits<double>::quiet_NaN(); // of the vpe law, mm
    std::string grainSizesFile; // the curve a formula of the surface was computed over
    double factor = std::numeric_limits<double>::quiet_NaN(); // on the critical value
    double scale = std::numeric_limits<double>::quiet_NaN();  // on the rate
    double a = std::numeric_limits<double>::quiet_NaN();      // power law, kg/s at 1 m3/s
    double b = std::numeric_limits<double>::quiet_NaN();      // power law, the exponent
    double smearing = std::numeric_limits<double>::quiet_NaN();
    double smallestSampledDischarge = std::numeric_limits<double>::quiet_NaN(); // m3/s
    double largestSampledDischarge = std::numeric_limits<double>::quiet_NaN();  // m3/s
    double rmsLog10RatioOut = std::numeric_limits<double>::quiet_NaN();
    // The fingerprint of the three input files of the section the row was fitted on
    // (sectionFingerprint); empty when the file does not record it.
    std::string sectionFingerprint;
    // The row's stacking weight (NaN in a file without the column weight; 1 for the stack).
    double weight = std::numeric_limits<double>::quiet_NaN();
    // Duan's smearing factor of the row's median predictions, which the stack multiplies them by
    // (for none and factor too, whose own loads stay medians).
    double stackSmearing = std::numeric_limits<double>::quiet_NaN();
    std::string chooses; // of the best row: the row it chooses
    // The samples the row was fitted to and those of them of a zero load; NaN where not given.
    double samples = std::numeric_limits<double>::quiet_NaN();
    double measuredZeros = std::numeric_limits<double>::quiet_NaN();

    // "constant/sj/factor+scale", "power", "stack" or "best": how the options and the outputs
    // name the row.
    std::string name() const;
    // Whether the calibration was fitted: a factor (factor, factor+scale) or a and b (power).
    bool fitted() const;
};

// What a calibration file holds: its rows that name a law and a formula or the power law, in
// the order of the file (a law written as "not computed" has none).
struct CalibrationFile {
    std::string fileName;
    std::vector<CalibrationEntry> rows;

    // The row with the lowest rms_log10_ratio_out (the first of equals) among those that
    // `allowed` admits, the stack and the best row never among them; nullptr when none has a
    // score out of sample.
    template <typename Allowed> const CalibrationEntry* best(Allowed allowed) const {
        const CalibrationEntry* found = nullptr;
        for (const CalibrationEntry& row : rows) {
            if (row.method == CalibrationMethod::stack || row.method == CalibrationMethod::best) {
                continue;
            }
            if (allowed(row) && row.fitted() && row.rmsLog10RatioOut == row.rmsLog10RatioOut &&
                (found == nullptr || row.rmsLog10RatioOut < found->rmsLog10RatioOut)) {
                found = &row;
            }
        }
        return found;
    }
    // The row named `name` ("vpe/mpm/factor", "power"); nullptr when none is.
    const CalibrationEntry* named(const std::string& name) const;
};

// Reads fit-calibration.csv: a header naming the columns (in any order; others are ignored),
// then one calibration a line, fields separated by commas, a field in double quotes where it
// holds a comma (quotes doubled inside); the column section_fingerprint may be missing (a file
// written before it was recorded). The lines follow the rules of LineReader
// (util/line_reader.hpp). Refused, with "FILE, line N:" and the column and the value: a
// missing column, a line of more or fewer fields than the header, a law other than constant or
// vpe, a formula the registry does not hold, a calibration other than none, factor,
// factor+scale or power, a number that does not read or is not positive (k_main, d84_mm,
// factor, scale, a, smearing_factor) or finite (b), a vpe row without d84_mm, a formula of the
// surface without grain_sizes_file, a power row that names a law or a formula, parameters
// missing from a fitted row, a row named twice, and a file without a row. The columns weight,
// stack_smearing_factor and chooses may be missing (a file of an earlier fit, which has no stack
// and no best row); where given: a weight from 0 to 1, a stack or best row with any parameter,
// a best row whose chooses names no other row of the file.
CalibrationFile readCalibration(std::istream& in, const std::string& fileName);
CalibrationFile readCalibrationFile(const std::string& path);

// The first row of `rows` whose d84_mm contradicts its unit on the bed of the section it is used
// on, of median size `dmMetres`: a D84 below 1 mm where dm is at least 2 mm, most likely a D84 in
// metres written into a column of mm. The message names the file, the row's line, the value and
// what to write instead; empty when no row does. The callers refuse it unless the units are
// accepted as read (--accept-units, accept_units=True).
std::string calibrationUnitFault(const CalibrationFile& rows, double dmMetres);

} // namespace tallorn
