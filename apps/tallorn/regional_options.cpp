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
    if (!samplesFile.empty()) {
        regional.estimateSite(readSamplesFile(samplesFile));
    }
    return regional;
}

RegionalArguments::StackRow RegionalArguments::stackRow(const std::string& directory,
                                                        const StudyOptions& options,
                                                        const std::string& samplesFile) const {
    // The study, the model at its section and the row stay alive in the row's functions.
    const auto study = std::make_shared<const SectionStudy>(directory, options);
    const auto section = std::make_shared<SectionRegional>(*study, readRegionalModelFile(model));
    const std::vector<BedloadSample> samples = readSamplesFile(samplesFile);
    const auto row =
        std::make_shared<const RegionalStackRow>(*section, calibration::sampleSet(samples));
    section->estimateSite(samples);
    StackRow out;
    out.said = regionalLine(*section, model);
    out.added.name = "regional";
    out.added.outOfFold = row->outOfFold();
    out.added.means = [study, section, row](const FlowRecord& record) {
        return row->means(record);
    };
    out.added.drawn = [study, section, row](const FlowRecord& record,
                                            const calibration::SampleSet& drawn,
                                            calibration::DrawGenerator& generator) {
        return row->drawn(record, drawn, generator);
    };
    return out;
}

std::string regionalLine(const SectionRegional& section, const std::string& file) {
    const RegionalModel& m = section.model();
    const SiteEffect& s = section.site();
    std::string text = "Regional model " + file + " (backbone " +
                       std::string(backboneFormula(m).name) + ", " + std::to_string(m.rows) +
                       " samples of " + std::to_string(m.rivers) + " rivers, tau " +
                       printedNumber(m.tau) + ", sigma " + printedNumber(m.sigma) + " in log10): ";
    if (s.samples == 0) {
        text += "no sample of the site, the regional prediction of a river not in the model";
    } else {
        text += "the site's " + std::to_string(s.samples) + " samples weigh " +
                printedNumber(s.weight) + " (n tau^2 / (n tau^2 + sigma^2)) and move it by x" +
                printedNumber(std::pow(10.0, s.effect));
    }
    return text;
}

std::string regionalRangeWarning(const std::vector<RegionalCapacity>& capacities,
                                 const std::string& where) {
    std::size_t outside = 0;
    for (const RegionalCapacity& c : capacities) {
        outside += c.outsideRange ? 1 : 0;
    }
    if (outside == 0) {
        return {};
    }
    return std::to_string(outside) + " of " + std::to_string(capacities.size()) +
           " discharges lie outside the regional model's ranges of its descriptors: their "
           "capacities are extrapolated (" +
           where + ")";
}

} // namespace tallorn::cli
