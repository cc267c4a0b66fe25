/*
 * Declares the --regional options on a command and turns the model file they name into something
 * the command can compute with. That is either the model at a section, for capacities and loads,
 * or a row for the stack of the site's calibrations. Both paths read the model file anew and
 * expect its name to be set, so callers ask requested() first.
 */
#include "apps/tallorn/regional_options.hpp"

#include "apps/tallorn/common_options.hpp"

#include "analysis/regional/regional_stack.hpp"
#include "io/field/measurements.hpp"
#include "util/number_text.hpp"

#include <memory>

namespace tallorn::cli {

void RegionalArguments::addTo(CLI::App& command, bool ownSamples) {
    CLI::Option* option = command.add_option(
        "--regional", model,
        "regional.csv of tallorn regional fit: the capacities and loads of the regional model "
        "of many rivers at the section (needs --grain-sizes); with --samples the site's effect "
        "from its samples, shrunk toward the model");
    // A command with its own --samples passes false and hands its file to section() or stackRow().
    // Adding the name twice would make CLI11 throw.
    if (ownSamples) {
        command
            .add_option("--samples", samples,
                        "With --regional: bedload samples of the section (discharge m3/s, "
                        "load kg/s, as tallorn fit reads them) for the site's effect")
            ->needs(option);
    }
    command
        .add_option("--regional-draws", draws,
                    "Draws of the band of the regional model's loads (default 1000)")
        ->needs(option)
        ->check(readBy([](std::string_view text) { options::regionalDrawsOf(text); }, "N"));
    command.add_option("--regional-seed", seed, "Seed of those draws (default 1)")
        ->needs(option)
        ->check(readBy(
            [](std::string_view text) { options::seedOf(text, options::regionalSeedName); }, "S"));
}

SectionRegional RegionalArguments::section(const SectionStudy& study,
                                           const std::string& samplesFile) const {
    SectionRegional regional(study, readRegionalModelFile(model));
    // An empty name means no samples: the site's effect is then not estimated.
    if (!samplesFile.empty()) {
        regional.estimateSite(readSamplesFile(samplesFile));
    }
    return regional;
}

RegionalArguments::StackRow RegionalArguments::stackRow(const std::string& directory,
                                                        const StudyOptions& options,
                                                        const std::string& samplesFile) const {
    // Unlike section(), this reads the samples unconditionally, so samplesFile must name a file.
    const auto site = std::make_shared<const RegionalStackSite>(
        std::make_shared<const SectionStudy>(directory, options), readRegionalModelFile(model),
        readSamplesFile(samplesFile));
    StackRow out;
    out.said = regionalLine(site->section, model);
    // The pointer handed over aims at site->row but shares ownership of the whole site. The study
    // and model behind the row thus stay alive after this method returns, for as long as the stack
    // holds the row.
    out.added =
        addedStackRow("regional", std::shared_ptr<const RegionalStackRow>(site, &site->row));
    return out;
}

} // namespace tallorn::cli
