#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tallorn {

class Bedload;
class CrossSection;
class FlowData;

// The inputs of one run, read and checked: the flow data, the formula they name, and the
// section with the formula and the roughness of the two zones attached and its geometry read.
// Each run owns its own objects; nothing is kept from one run to the next.
struct RunInputs {
    RunInputs();
    RunInputs(RunInputs&&) noexcept;
    RunInputs& operator=(RunInputs&&) noexcept;
    ~RunInputs();

    std::unique_ptr<FlowData> flowData;
    std::unique_ptr<Bedload> formula;
    std::unique_ptr<CrossSection> section;
    // What looks wrong in the accepted inputs, without the "warning: " that the programs put
    // before each: the flow data's, then the geometry's, in file order.
    std::vector<std::string> warnings;
};

// Takes each warning of a run as it arises.
using WarningSink = std::function<void(const std::string&)>;

// Opens and reads "flowData.dat" in `directory` (the working directory when empty) and checks
// it. Throws Failure: cannotOpen, or rejectedInput with the message that names the value.
std::unique_ptr<FlowData> readCheckedFlowData(const std::string& directory);

// Creates the formula that the flow data name, opens "crosssection1.dat" and
// "crosssection2.dat" in `directory`, attaches the formula and the roughness of the two zones,
// reads the geometry and checks it, and adds the warnings of the flow data and of the geometry
// to inputs.warnings. Throws Failure: cannotOpen or rejectedInput.
void readCheckedSection(const std::string& directory, RunInputs& inputs);

// The same two steps on the texts of the three files, for tests and fuzzing.
RunInputs inputsFromTexts(const std::string& flowDataText, const std::string& surveyText,
                          const std::string& zonesText);

// Prepares the section (densifies, sorts and cleans the profile, gives every segment its
// roughness, builds the discharge series) and builds its rating curve.
void prepareAndRate(RunInputs& inputs);

// The hydraulic state and the transport totals of the run's formula at discharge Q, left in
// the section. Throws Failure (outOfRatingCurve) when Q lies outside the rating curve.
void computeDischarge(RunInputs& inputs, double Q);

// The whole run of the release programs in `directory`: reads and checks the three input files,
// passes their warnings to `warn`, then creates and writes "ratingCurve.cvs", "hydVar.txt" and
// "Bedload-Output.txt", passing the warning of each discharge whose water surface lies above
// the survey. Throws Failure; input that is refused leaves every result file as it was, a later
// failure leaves the lines written before it.
void runRelease(const std::string& directory, const WarningSink& warn = WarningSink());

} // namespace tallorn
