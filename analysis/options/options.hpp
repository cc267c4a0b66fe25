#pragma once

// The options of `tallorn` and the arguments of the Python module, read in one place: each from
// its text (or number) to the value the analysis computes with, refused with the reason and the
// range; and the options refused where they do not apply. The command turns a refusal into a
// wrong command line (exit status 2) naming its option, the module into a ValueError naming its
// argument. The release programs keep their own checks and messages.

#include "analysis/loads/chosen_calibration.hpp"
#include "analysis/study/section_study.hpp"
#include "analysis/yield/record_transfer.hpp"
#include "analysis/yield/yield.hpp"
#include "core/transport/formula.hpp"
#include "io/records/flow_record.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tallorn::options {

// An option as the command names it and as the module names its argument.
struct Name {
    const char* flag;     // "--k-main"
    const char* argument; // "k_main"
};

inline constexpr Name formulaName{"--formula", "formula"};
inline constexpr Name kMainName{"--k-main", "k_main"};
inline constexpr Name resistanceName{"--resistance", "resistance"};
inline constexpr Name d84Name{"--d84", "d84_mm"};
inline constexpr Name grainSizesName{"--grain-sizes", "grain_sizes"};
inline constexpr Name lookupName{"--lookup", "lookup"};
inline constexpr Name unitsName{"--units", "units"};
inline constexpr Name formatName{"--format", "format"};
inline constexpr Name codesName{"--codes", "codes"};
inline constexpr Name maxStepName{"--max-step", "max_step"};
inline constexpr Name yearStartName{"--year-start", "year_start"};
inline constexpr Name classesName{"--classes", "classes"};
inline constexpr Name porosityName{"--porosity", "porosity"};
inline constexpr Name transferName{"--transfer", "transfer"};
inline constexpr Name beyondSurveyName{"--beyond-survey", "beyond_survey"};
inline constexpr Name calibrationName{"--calibration", "calibration"};
inline constexpr Name useName{"--use", "use"};
inline constexpr Name samplesName{"--samples", "samples"};
inline constexpr Name gaugingsName{"--gaugings", "gaugings"};
inline constexpr Name flowsName{"--flows", "flows"};
inline constexpr Name bootstrapName{"--bootstrap", "bootstrap"};
inline constexpr Name seedName{"--seed", "seed"};
inline constexpr Name threadsName{"--threads", "threads"};
inline constexpr Name choicePerDrawName{"--choice-per-draw", "choice_per_draw"};
inline constexpr Name regionalDrawsName{"--regional-draws", "regional_draws"};
inline constexpr Name regionalSeedName{"--regional-seed", "regional_seed"};

// Who reads the options: the names its messages give them.
enum class Reader { command, module };

// "--k-main" for the command, "k_main" for the module.
const char* nameFor(const Name& name, Reader reader);

// An option's value, or a combination of options, refused. what(): the reason, which names no
// option of its own; `name` is the option refused.
class Refused : public std::invalid_argument {
public:
    Refused(const Name& name, const std::string& reason)
        : std::invalid_argument(reason), name(name) {}
    Name name;
};

// The formula a slug or name names, in any case; every row of the registry.
const FormulaInfo& formulaOf(std::string_view text);
// "constant" or "vpe".
Resistance resistanceOf(std::string_view text);
// "solved" or "release".
Lookup lookupOf(std::string_view text);

// What a flow record with discharges above the survey's top discharge gets.
enum class BeyondSurvey { warn, refuse };
BeyondSurvey beyondSurveyOf(std::string_view text);

// The unit of a record's discharge column: "m3/s", "cfs", "l/s", or empty (read from its
// header).
DischargeUnit dischargeUnitOf(std::string_view text);
// The name of a flow record's reader (recordFormatNames()), or empty: the one that recognises
// the file.
std::string recordFormatOf(std::string_view text);
// What a record's data codes get: "ignore", "warn" or "refuse-provisional".
DataCodePolicy dataCodesOf(std::string_view text);
// The longest time a value of a record stands for, "6h", "1d", "1.5d": seconds.
std::int64_t maxStepOf(std::string_view text);
// The month on whose 1st the hydrological year starts, 1 to 12.
unsigned yearStartOf(std::string_view text);
unsigned yearStartOf(std::int64_t month);
// The discharge classes of equal width, at least 1.
std::size_t classesOf(std::string_view text);
std::size_t classesOf(std::int64_t classes);
// The porosity of the deposited bed, at least 0 and less than 1.
double porosityOf(std::string_view text);
double porosityOf(double porosity);
// A main-channel Strickler coefficient within stricklerRange, m^(1/3)/s.
double kMainOf(std::string_view text);
double kMainOf(double k);
// A D84 of the variable-power law in mm, positive.
double d84Of(std::string_view text);
double d84Of(double millimetres);
// The draws of a bootstrap: a whole number from 1 to mostBootstrapDraws (the module's 0, no
// bootstrap, is its own).
std::size_t drawsOf(std::string_view text);
// A seed: a whole number within 64 bits, of the bootstrap or of the option `name`.
std::uint64_t seedOf(std::string_view text, const Name& name = seedName);
// The draws of the band of a regional model's loads: a whole number from 10 to 1,000,000.
std::size_t regionalDrawsOf(std::string_view text);
// The threads of a computation: a whole number from 1.
unsigned threadsOf(std::string_view text);
unsigned threadsOf(std::int64_t threads);
// "area-ratio=R[,exponent=E]" or "move1=FILE".
TransferRequest transferOf(std::string_view text);
// The calibration --use names: "stack", "best", a row's name (LAW/FORMULA/CALIBRATION, "power")
// or nothing (empty). Whether a row of that name exists, or is one the command can run, is known
// from the calibration's rows alone: the chooser refuses it there (UnknownCalibrationRow).
CalibrationUse useOf(std::string_view text);

// The commands whose options apply in some places and not in others.
enum class Command { run, fit, yield, report };

// What a command line, or a call of the module, gives: each option given or not, and the values
// the checks of what applies where need.
struct Given {
    bool formula = false;
    bool kMain = false;
    bool vpe = false; // --resistance vpe
    bool d84 = false;
    bool grainSizes = false;
    bool releaseLookup = false; // --lookup release
    bool flows = false;
    bool calibration = false;
    bool use = false;
    bool samples = false;
    bool gaugings = false;
    bool stageDatum = false;
    bool bootstrap = false;
    bool seed = false;
    bool threads = false;
    bool transfer = false;
    bool choicePerDraw = false;
};

// A formula of the bed surface without a grain-size curve, and the release look-up (two beds)
// with a formula of the surface: refused naming the option, as `reader` names them.
void checkFormula(const FormulaInfo& formula, bool grainSizes, Lookup lookup, Reader reader);

// Throws Refused for the first option that `given` holds where it does not apply in `command`,
// with the reason, naming the other options as `reader` names them.
void checkApplies(Command command, const Given& given, Reader reader);

} // namespace tallorn::options
