/*
 * Turns the CSV table of fitted calibrations into checked entries, refusing the input at the first
 * row that breaks a rule. The header is matched once to a table of column positions, and each
 * later line is wrapped with that table in a Row, which supplies text and numbers by column and
 * words the refusals. entryOf applies the rules of the row's method, and readCalibration then
 * checks what spans rows: repeated names and the row a best row points to. An empty field becomes
 * NaN or an empty string throughout, so later code tells "not given" from a value by that alone. A
 * separate check compares the D84 values read with the bed's median size to catch a wrong unit.
 */
#include "io/tables/calibration_file.hpp"

#include "io/tables/csv_fields.hpp"

#include "core/transport/registry.hpp"
#include "core/value_ranges.hpp"
#include "util/error.hpp"
#include "util/line_reader.hpp"
#include "util/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>

namespace tallorn {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The columns the reader takes, each found once in the header, named as calibrationColumns.
enum Column : std::size_t {
    // The order matters twice: each enumerator up to `measuredZeros` indexes the `place` table in
    // columnName, and everything from `weight` on counts as optional through firstOptional. A new
    // column needs its entry in `place` at the same position, and goes before `weight` only if
    // files without it are to be refused.
    law,
    formula,
    calibration,
    kMain,
    d84Mm,
    grainSizesFile,
    factor,
    scale,
    a,
    b,
    smearing,
    smallestSampled,
    largestSampled,
    rmsOut,
    weight,
    stackSmearing,
    chooses,
    samples,
    measuredZeros,
    fingerprint, // files written before it was recorded lack it
    columnCount
};
// The columns from `weight` on may be missing from a file of an earlier fit.
constexpr std::size_t firstOptional = weight;

// Translates an enumerator to its header text through `place`, since the enum skips columns that
// are not read and orders some differently. `smearing` is 10 here but 11 in calibrationColumns,
// because at_bound stands between; `samples` is 17 here and 12 there. `fingerprint` has no slot in
// `place`, so it must be answered before the table is indexed.
const std::string& columnName(std::size_t c) {
    // The places of the columns read in calibrationColumns.
    static const std::vector<std::size_t> place = {0,  1,  2,  3,  4,  5,  6,  7,  8, 9,
                                                   11, 15, 16, 24, 25, 26, 27, 12, 13};
    // Held as a static string because the function returns a reference, which must not point at a
    // temporary made from the character constant.
    static const std::string fingerprintName = sectionFingerprintColumn;
    return c == fingerprint ? fingerprintName : calibrationColumns()[place[c]];
}

// The fields of one row and where each column stands in them.
class Row {
public:
    // Keeps references to the line reader and to the column positions, so a Row must not outlive
    // either. Its refusals name the line the reader stands at, so it is also to be used before the
    // reader moves on.
    Row(const LineReader& lines, std::vector<std::string> fields,
        const std::vector<std::size_t>& at)
        : lines_(lines), fields_(std::move(fields)), at_(at) {}

    // A column the header lacks has a position equal to the header's field count, which lies past
    // the end of the fields and yields the empty string. An absent optional column therefore reads
    // just like an empty field.
    const std::string& text(Column c) const {
        static const std::string absent;
        return at_[c] < fields_.size() ? fields_[at_[c]] : absent;
    }

    // Returns the failure rather than throwing it, so that the `throw` stands at the call and the
    // compiler sees that the path ends there.
    Failure refusal(Column c, const std::string& what) const {
        return lines_.refusal("the " + std::string(columnName(c)) + " " + inQuotes(text(c)) + " " +
                              what);
    }

    // The number of column `c`, NaN when the field is empty.
    double number(Column c) const {
        const std::string& value = text(c);
        // Empty is settled before parsing, and the text "nan" is refused below as not finite, so a
        // NaN from here means an empty field and nothing else.
        if (value.empty()) {
            return nan;
        }
        const char* begin = value.data();
        const char* end = value.data() + value.size();
        double number = 0.0;
        const std::from_chars_result result = std::from_chars(begin, end, number);
        // The whole field must be consumed: "12 mm" stops at the blank and is refused, as is a
        // leading blank or plus sign, which from_chars does not accept. A value too large for a
        // double comes back with an error code, and "inf" parses but fails the finite test.
        if (result.ec != std::errc() || result.ptr != end || !std::isfinite(number)) {
            throw refusal(c, "is not a finite number");
        }
        return number;
    }
    // The number of column `c`, which must lie in `range` when given.
    double within(Column c, const ValueRange& range, const std::string& unit) const {
        const double value = number(c);
        // An empty field passes here, as it does in `positive`; a column the row cannot do without
        // must also go through `need`.
        if (!std::isnan(value) && !range.holds(value)) {
            throw refusal(c, "lies outside the range, " + rangeText(range, unit));
        }
        return value;
    }
    // The number of column `c`, which must be positive when given.
    double positive(Column c) const {
        const double value = number(c);
        if (!std::isnan(value) && !(value > 0.0)) {
            throw refusal(c, "is not above zero");
        }
        return value;
    }
    // Refuses an empty column `c`, which the row needs: `why` says why.
    void need(Column c, const std::string& why) const {
        if (text(c).empty()) {
            throw lines_.refusal("the " + std::string(columnName(c)) + " is empty: " + why);
        }
    }
    // The message quotes the value found and runs on into `why`, so `why` has to be a clause that
    // follows "stands where".
    void mustBeEmpty(Column c, const std::string& why) const {
        if (!text(c).empty()) {
            throw refusal(c, "stands where " + why);
        }
    }

private:
    const LineReader& lines_;
    std::vector<std::string> fields_;
    const std::vector<std::size_t>& at_;
};

// Compares with the names calibrationMethodName gives, so reading and naming cannot drift apart.
// The match is exact, case included. A new method must be added to this list as well as to that
// switch, or its rows are refused.
std::optional<CalibrationMethod> methodOf(const std::string& text) {
    for (const CalibrationMethod m :
         {CalibrationMethod::none, CalibrationMethod::factor, CalibrationMethod::factorScale,
          CalibrationMethod::power, CalibrationMethod::stack, CalibrationMethod::best}) {
        if (text == calibrationMethodName(m)) {
            return m;
        }
    }
    return std::nullopt;
}

// Builds one entry in stages: the method first, then the columns shared by all methods, then the
// rules of that method. Stack and best rows return early, power rows next, and what remains is a
// formula under a flow law. A column that a method does not allow is refused rather than dropped,
// so a misplaced value does not go unnoticed.
CalibrationEntry entryOf(const Row& row, std::uint64_t line) {
    CalibrationEntry entry;
    entry.line = line;
    const std::optional<CalibrationMethod> method = methodOf(row.text(calibration));
    if (!method) {
        throw row.refusal(calibration, "is not none, factor, factor+scale, power, stack or best");
    }
    entry.method = *method;
    entry.sectionFingerprint = row.text(fingerprint);
    entry.smallestSampledDischarge = row.positive(smallestSampled);
    entry.weight = row.number(weight);
    // Written as a negated range test after the NaN test: an empty weight is accepted as not
    // given, while 0 and 1 themselves are allowed.
    if (!std::isnan(entry.weight) && !(entry.weight >= 0.0 && entry.weight <= 1.0)) {
        throw row.refusal(weight, "is not a weight from 0 to 1");
    }
    entry.stackSmearing = row.positive(stackSmearing);
    entry.chooses = row.text(chooses);
    entry.samples = row.number(samples);
    entry.measuredZeros = row.number(measuredZeros);
    entry.largestSampledDischarge = row.positive(largestSampled);
    entry.rmsLog10RatioOut = row.number(rmsOut);
    if (!std::isnan(entry.rmsLog10RatioOut) && entry.rmsLog10RatioOut < 0.0) {
        throw row.refusal(rmsOut, "is below zero");
    }
    if (entry.method == CalibrationMethod::stack || entry.method == CalibrationMethod::best) {
        for (const Column c : {law, formula, kMain, d84Mm, grainSizesFile, factor, scale, a, b,
                               smearing, stackSmearing}) {
            // The law is still unset here, so name() gives just "stack" or "best" for the message.
            row.mustBeEmpty(c, "the " + entry.name() + " row has none: it chooses among the rows");
        }
        if (entry.method == CalibrationMethod::best) {
            row.need(chooses, "the best row names the row it chooses");
        }
        return entry;
    }
    if (!entry.chooses.empty()) {
        row.mustBeEmpty(chooses, "only the best row chooses");
    }
    if (entry.method == CalibrationMethod::power) {
        for (const Column c : {law, formula, kMain, d84Mm, grainSizesFile, factor, scale}) {
            row.mustBeEmpty(c, "the power law of the samples has none");
        }
        entry.a = row.positive(a);
        entry.b = row.within(b, exponentRange, "");
        entry.smearing = row.positive(smearing);
        // Both empty is an unfitted power law and is accepted; one alone is not. With a = 0.02 and
        // b empty the two tests differ, the choice falls on b, and the refusal names the column
        // that is actually empty.
        if (std::isnan(entry.a) != std::isnan(entry.b)) {
            row.need(std::isnan(entry.a) ? a : b, "the power law needs a and b together");
        }
        if (!std::isnan(entry.a)) {
            row.need(smearing, "a load of the power law is a Q^b times its smearing factor");
        }
        return entry;
    }
    entry.law = row.text(law);
    if (entry.law != "constant" && entry.law != "vpe") {
        throw row.refusal(law, "is not constant or vpe");
    }
    entry.formula = row.text(formula);
    // The lookup yields null for an unknown slug, and `info` is used further down for the bed the
    // formula reads, so the refusal has to come first.
    const FormulaInfo* info = findFormulaBySlug(entry.formula);
    if (info == nullptr) {
        throw row.refusal(formula, "names no formula; use " + slugChoices());
    }
    for (const Column c : {a, b}) {
        row.mustBeEmpty(c, "only the power law has one");
    }
    if (entry.law == "constant") {
        row.need(kMain, "the constant law's main-channel coefficient is its roughness");
        entry.kMain = row.positive(kMain);
        // Called only for its check, the value being stored already. Testing the sign first gives
        // zero or a negative number the plainer message.
        row.within(kMain, stricklerRange, "m^(1/3)/s");
    } else {
        entry.kMain = row.number(kMain); // the vpe coefficient at the largest gauging: not read
    }
    // Only a vpe row has its D84 read. In a constant row the field is neither parsed nor refused,
    // and d84Mm stays NaN, which also keeps that row out of calibrationUnitFault.
    if (entry.law == "vpe") {
        row.need(d84Mm, "the variable-power law follows the hydraulic radius relative to D84");
        entry.d84Mm = row.positive(d84Mm);
    }
    entry.grainSizesFile = row.text(grainSizesFile);
    if (info->beds == Beds::surface) {
        row.need(grainSizesFile, std::string(info->slug) + " reads a surface grain-size curve");
    }
    // The factor may be empty here even for methods that fit one: such a row is kept, and fitted()
    // reports it as not fitted.
    entry.factor = row.positive(factor);
    row.within(factor, criticalFactorRange, "");
    entry.scale = row.positive(scale);
    entry.smearing = row.positive(smearing);
    // The values were parsed just above, so a malformed one is refused as a number before this
    // refuses its presence.
    if (entry.method == CalibrationMethod::none) {
        for (const Column c : {factor, scale, smearing}) {
            row.mustBeEmpty(c, "the formula as published has none");
        }
    }
    if (entry.method == CalibrationMethod::factor) {
        for (const Column c : {scale, smearing}) {
            row.mustBeEmpty(c, "a factor alone has none");
        }
    }
    if (entry.method == CalibrationMethod::factorScale) {
        // The factor decides whether the row was fitted. Without it a scale would have nothing to
        // belong to; with it, both scale and smearing factor are required, since a load is
        // computed from all three.
        if (std::isnan(entry.factor)) {
            row.mustBeEmpty(scale, "the factor is empty (the calibration was not fitted)");
        } else {
            row.need(scale, "factor+scale multiplies the rate by its scale");
            row.need(smearing, "a load of factor+scale is multiplied by its smearing factor");
        }
    }
    return entry;
}

} // namespace

// columnName addresses this list by number, so inserting or moving a name means renumbering its
// `place` table. The order does not bind a file being read, whose header is matched by name.
const std::vector<std::string>& calibrationColumns() {
    static const std::vector<std::string> columns = {"law",
                                                     "formula",
                                                     "calibration",
                                                     "k_main",
                                                     "d84_mm",
                                                     "grain_sizes_file",
                                                     "factor",
                                                     "scale",
                                                     "a",
                                                     "b",
                                                     "at_bound",
                                                     "smearing_factor",
                                                     "samples",
                                                     "measured_zeros",
                                                     "groups",
                                                     "smallest_sampled_discharge_m3s",
                                                     "largest_sampled_discharge_m3s",
                                                     "within_factor_2_in",
                                                     "within_factor_10_in",
                                                     "median_log10_ratio_in",
                                                     "rms_log10_ratio_in",
                                                     "within_factor_2_out",
                                                     "within_factor_10_out",
                                                     "median_log10_ratio_out",
                                                     "rms_log10_ratio_out",
                                                     "weight",
                                                     "stack_smearing_factor",
                                                     "chooses"};
    return columns;
}

const char* calibrationMethodName(CalibrationMethod method) {
    switch (method) {
    case CalibrationMethod::none:
        return "none";
    case CalibrationMethod::factor:
        return "factor";
    case CalibrationMethod::factorScale:
        return "factor+scale";
    case CalibrationMethod::power:
        return "power";
    case CalibrationMethod::stack:
        return "stack";
    case CalibrationMethod::best:
        return "best";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new method is left out of the switch.
    return "";
}

// Relies on an empty law marking the rows that belong to no formula: a power row is "power", while
// a vpe row with the slug mpm and a factor is "vpe/mpm/factor". readCalibration uses this text as
// the row's unique key, and the best row's `chooses` must match it exactly.
std::string CalibrationEntry::name() const {
    const std::string method = calibrationMethodName(this->method);
    return law.empty() ? method : law + "/" + formula + "/" + method;
}

// Judges by one parameter per method, which suffices because entryOf has already refused a power
// law with a but no b, and a factor+scale row with a factor but no scale.
bool CalibrationEntry::fitted() const {
    switch (method) {
    case CalibrationMethod::none:
        return true;
    case CalibrationMethod::factor:
    case CalibrationMethod::factorScale:
        return !std::isnan(factor);
    case CalibrationMethod::power:
        return !std::isnan(a);
    case CalibrationMethod::stack:
    case CalibrationMethod::best:
        return true;
    }
    return false;
}

// The pointer refers into `rows` and is lost when that vector changes or is destroyed.
const CalibrationEntry* CalibrationFile::named(const std::string& name) const {
    for (const CalibrationEntry& row : rows) {
        if (row.name() == name) {
            return &row;
        }
    }
    return nullptr;
}

CalibrationFile readCalibration(std::istream& in, const std::string& fileName) {
    CalibrationFile file;
    file.fileName = fileName;
    LineReader lines(in, fileName);
    if (!lines.next()) {
        throw Failure(FailureKind::rejectedInput, fileName + " holds no header and no calibration");
    }
    const std::vector<std::string> header = csvFields(lines);
    // The header's length marks a column not found yet, as no real position can equal it.
    std::vector<std::size_t> at(columnCount, header.size());
    for (std::size_t i = 0; i < header.size(); ++i) {
        for (std::size_t c = 0; c < columnCount; ++c) {
            // A header name that matches none of the columns falls through all comparisons and is
            // ignored, so extra columns do no harm.
            if (header[i] != columnName(c)) {
                continue;
            }
            if (at[c] != header.size()) {
                throw lines.refusal("the header names the column " + inQuotes(header[i]) +
                                    " twice");
            }
            at[c] = i;
        }
    }
    // Stops before `weight`: the later columns may be absent and then read as empty in each row.
    for (std::size_t c = 0; c < firstOptional; ++c) {
        if (at[c] == header.size()) {
            throw lines.refusal("the header has no column " + inQuotes(columnName(c)) +
                                ": this is not a fit-calibration.csv of tallorn fit --samples");
        }
    }
    std::map<std::string, std::uint64_t> lineOf;
    while (lines.next()) {
        std::vector<std::string> fields = csvFields(lines);
        // Must precede the Row: equal counts make every found position valid and keep the mark of
        // an absent column just past the last field.
        if (fields.size() != header.size()) {
            throw lines.refusal("expected " + std::to_string(header.size()) +
                                " fields as the header names, found " +
                                std::to_string(fields.size()));
        }
        const Row row(lines, std::move(fields), at);
        // A law that could not be computed has one row that says why.
        if (row.text(formula).rfind("not computed", 0) == 0) {
            continue;
        }
        CalibrationEntry entry = entryOf(row, lines.number());
        // The line is remembered with the name so that a repeat can point back to the first.
        // Unique names are also what makes a lookup by `named` unambiguous.
        const auto [before, added] = lineOf.emplace(entry.name(), entry.line);
        if (!added) {
            throw lines.refusal("the calibration " + inQuotes(entry.name()) +
                                " was given on line " + std::to_string(before->second) +
                                " already");
        }
        file.rows.push_back(std::move(entry));
    }
    // Also met when the file has rows but each one says "not computed".
    if (file.rows.empty()) {
        throw Failure(FailureKind::rejectedInput, fileName + " holds no calibration");
    }
    // Waits until all rows are read, because a best row may stand above the row it chooses. The
    // reader is at the end by now, so the message takes its line number from the entry.
    for (const CalibrationEntry& entry : file.rows) {
        if (entry.method != CalibrationMethod::best) {
            continue;
        }
        const CalibrationEntry* chosen = file.named(entry.chooses);
        // Excluding stack and best rows also stops a best row from choosing itself.
        if (chosen == nullptr || chosen->method == CalibrationMethod::stack ||
            chosen->method == CalibrationMethod::best) {
            throw Failure(FailureKind::rejectedInput,
                          fileName + ", line " + std::to_string(entry.line) + ": the chooses " +
                              inQuotes(entry.chooses) + " of the best row names no row of " +
                              fileName);
        }
    }
    return file;
}

CalibrationFile readCalibrationFile(const std::string& path) {
    // Binary mode hands the line endings to LineReader unchanged on platforms that would translate
    // them in text mode.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + path);
    }
    return readCalibration(in, path);
}

} // namespace tallorn

namespace tallorn {

std::string calibrationUnitFault(const CalibrationFile& rows, double dmMetres) {
    const double dmMillimetres = dmMetres * 1000.0;
    // The negated test also returns early for a NaN size. A bed of 0.0015 m is 1.5 mm, fine enough
    // that a D84 below 1 mm proves nothing about the unit.
    if (!(dmMillimetres >= 2.0)) {
        return {};
    }
    for (const CalibrationEntry& row : rows.rows) {
        // With dm = 0.05 m, or 50 mm, a D84 of 0.09 is reported: it fits 90 mm written in metres.
        // An empty D84 is NaN, for which the comparison is false, so rows without one are passed
        // over.
        if (row.d84Mm < 1.0) {
            return rows.fileName + ", line " + std::to_string(row.line) + ": d84_mm " +
                   printedNumber(row.d84Mm) + " of the calibration " + inQuotes(row.name()) +
                   " is read in mm: a D84 of " + printedNumber(row.d84Mm) +
                   " mm is silt, below the dm of " + printedNumber(dmMillimetres) +
                   " mm of the flow data; write D84 in mm (a gravel bed's is tens to hundreds), "
                   "or give --accept-units to take it as read";
        }
    }
    return {};
}

} // namespace tallorn
