#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace tallorn {

// Field measurements at the surveyed section, read from plain text files of two columns (three
// for dated bedload samples).
//
// Layout of both files, read by the rules of LineReader (util/line_reader.hpp):
// - Empty lines, and lines whose first non-blank character is '#', are skipped anywhere in the
//   file. A line may end in CR LF.
// - Values are separated by blanks, tabs or commas. A comma between two digits on a line whose
//   values are separated by blanks or tabs ("5,8 0,37") is a decimal comma and is refused: the
//   files take the decimal point only. A line without blanks or tabs ("5.8,0.37") is two values.
// - Header rule: the first line that is neither empty nor a comment is the column header and is
//   skipped, unless its first value starts like a number (a digit, or a sign or a point followed
//   by a digit). Then the file has no header and that line is the first measurement, read and
//   checked as any other. So a file that names its columns in a '#' comment, or that holds data
//   only, loses no measurement, and a first line such as "12 abc" is reported, not skipped.
// - Each measurement line holds exactly two values; fewer or more are refused. A bedload sample
//   may hold a third, the day it was taken (YYYY-MM-DD, a date of the calendar); any other third
//   value is refused, and so is a file whose samples are dated on some lines and not on others.
// - Units in the header: the header's names are the texts between its commas or tabs, or, on a
//   header of blanks only, between its blanks (a text in brackets belongs to the name before it:
//   "Q (m3/s)"). The first name is the discharge's column, the last (of two or more) the second
//   value's; in a samples file whose last name (of three or more) starts with "date", in any case,
//   that is the date's column, which states no unit, and the one before it the load's. A name
//   states a unit in brackets ("Q (cfs)", "load [t/d]"), in the word that holds a '/'
//   ("load_kg/min"), or after an '_' (the longest ending after an '_' that is a unit of these
//   files, "water_surface_m", "bedload_t_per_day", else all after the first '_'). The units
//   taken, in any case, and converted to the unit the readers give:
//     discharge: m3/s, m^3/s, m3s, m3_s, cms; cfs, ft3/s, ft^3/s, ft3_s (x 0.3048^3);
//     water surface or stage: m; ft (x 0.3048);
//     discharge also cumecs; l/s (/ 1000); water surface or stage also cm, mm, um, µm;
//     bedload: kg/s, kg_s; g/s (/ 1000); t/d, t/day, t_per_day (x 1000 / 86400); kg/min (/ 60);
//     lb/s (x 0.45359237).
//   Any other unit is refused, naming the file, the header's line and the column. A name without
//   a unit, and a file without a header, is in m3/s, m and kg/s.
//
// Every refusal throws Failure(FailureKind::rejectedInput) with a message that names the file,
// the line and the text found in quotes.

// A gauging: a measured discharge and the water surface it stood at.
struct Gauging {
    double discharge; // m3/s, > 0
    double wse;       // water-surface elevation, m, in the datum of the survey
    double measured;  // the second value in m: the elevation, or the stage
    std::uint64_t line;
};

// A bedload sample: the transport rate of the whole section at a measured discharge.
struct BedloadSample {
    double discharge; // m3/s, > 0
    double load;      // kg/s, >= 0
    std::uint64_t line;
    std::string date = {}; // the day of the sample, YYYY-MM-DD as written; empty when none
};

// Gaugings of discharge (m3/s) and water-surface elevation (m), or in the units of the header.
// With `stageDatum` (m), the second value is a stage above that datum, and the water surface is
// stage + datum.
std::vector<Gauging> readGaugings(std::istream& in, const std::string& fileName,
                                  std::optional<double> stageDatum = std::nullopt);
std::vector<Gauging> readGaugingsFile(const std::string& path,
                                      std::optional<double> stageDatum = std::nullopt);

// How the field readers take values that contradict the unit they are read in.
struct UnitChecks {
    // Take them as read: a sample load above maxLoadAtSmallDischarge at a discharge below
    // smallDischarge, a grain size below minGrainSizeMm.
    bool accept = false;
};
inline constexpr double maxLoadAtSmallDischarge = 1000.0; // kg/s
inline constexpr double smallDischarge = 100.0;           // m3/s

// Bedload samples and what a user should know of them: texts without "warning: ".
struct SampleFile {
    std::vector<BedloadSample> samples;
    std::vector<std::string> warnings;
};

// Bedload samples of discharge (m3/s) and load of the whole section (kg/s), or in the units of
// the header. A load column named without a unit, or a file without a header, is read in kg/s
// with a warning that says so. A load above 1000 kg/s at a discharge below 100 m3/s, a load in
// another unit read as kg/s, is refused with the line and what to write unless `checks.accept`.
SampleFile readSampleFile(std::istream& in, const std::string& fileName,
                          const UnitChecks& checks = {});
SampleFile readSampleFileAt(const std::string& path, const UnitChecks& checks = {});
// The samples alone, their warnings left out.
std::vector<BedloadSample> readSamples(std::istream& in, const std::string& fileName);
std::vector<BedloadSample> readSamplesFile(const std::string& path);

} // namespace tallorn
