// The regional model on the 90 rivers against its targets, in one run: `tallorn regional fit`
// as a process under 10 s, and the model's scores leaving one river out, within a factor 2 for at
// least 50 % of the samples, within a factor 10 for at least 93 %, and its 90 % predictive
// interval holding 85 to 95 % of them. Prints each measure beside its target, the fit in process
// and the command side by side, the share within a factor 2 that the scatter within the rivers
// leaves were each river's effect known (the cap of any fixed part), and exits 1 when a target
// is missed. Measured: within x2 38.9 %, within x10 88.6 %, the interval 91.6 %, the cap 52.6 %;
// with every river weighing alike 37.1 %, 87.1 % and 90.3 %. The variants tried against these
// targets are measured by tallorn_regional_variants (docs/regional-skill.md).
#include "analysis/regional/regional_model.hpp"
#include "io/tables/river_samples.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

double secondsOf(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    const std::string table = TALLORN_RIVERS;
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / "tallorn-regional-bench";
    std::filesystem::create_directories(out);

    const auto inProcess = std::chrono::steady_clock::now();
    const tallorn::RegionalFit fit = tallorn::fitRegional(tallorn::readRiverTableFile(table));
    const double fitSeconds = secondsOf(inProcess);

    const std::string command = std::string(TALLORN_EXE) + " regional fit " + table + " --out " +
                                out.string() + " --quiet 2>/dev/null";
    const auto process = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double commandSeconds = secondsOf(process);
    std::filesystem::remove_all(out);

    bool met = status == 0;
    std::printf("regional fit on %zu samples of %zu rivers, backbone %s\n", fit.model.rows,
                fit.model.rivers, fit.model.backbone.c_str());
    std::printf("  %-44s %8.3f s   target < 10 s: %s (ratio %.3f)\n", "tallorn regional fit",
                commandSeconds, commandSeconds < 10.0 ? "met" : "MISSED", commandSeconds / 10.0);
    std::printf("  %-44s %8.3f s   (the same fit in process)\n", "fitRegional", fitSeconds);
    met = met && commandSeconds < 10.0;
    std::printf("leave one river out (within x2, within x10, within x2 were each river's effect "
                "known, 90 %% interval holds):\n");
    for (const tallorn::RegionalScore& s : fit.scores) {
        std::printf("  %-28s %6.1f %%  %6.1f %%  %6.1f %%", s.model.c_str(), 100.0 * s.withinTwo,
                    100.0 * s.withinTen, 100.0 * s.withinTwoRiverKnown);
        if (s.coverage90) {
            std::printf("  %6.1f %%", 100.0 * *s.coverage90);
        }
        std::printf("\n");
    }
    const std::string chosen = "regional/" + fit.model.backbone;
    for (const tallorn::RegionalScore& s : fit.scores) {
        if (s.model != chosen) {
            continue;
        }
        const bool two = s.withinTwo >= 0.50;
        const bool ten = s.withinTen >= 0.93;
        const bool band = s.coverage90 && *s.coverage90 >= 0.85 && *s.coverage90 <= 0.95;
        std::printf("the model %s: within x2 %.1f %% (target >= 50 %%): %s; within x10 %.1f %% "
                    "(target >= 93 %%): %s; interval %.1f %% (target 85 to 95 %%): %s\n",
                    chosen.c_str(), 100.0 * s.withinTwo, two ? "met" : "MISSED",
                    100.0 * s.withinTen, ten ? "met" : "MISSED",
                    s.coverage90 ? 100.0 * *s.coverage90 : 0.0, band ? "met" : "MISSED");
        // The scatter within the rivers alone bounds the share within a factor 2: were every
        // river's effect known (tau = 0), this share would be within it.
        std::printf(
            "  the cap of the scatter within rivers (sigma %.3f in log10): within x2 %.1f %% "
            "were each river's effect known; the river's effect (tau %.3f) is what the "
            "model cannot know of a river it never saw\n",
            fit.model.sigma, 100.0 * s.withinTwoRiverKnown, fit.model.tau);
        // A score over samples weighs the rivers of many samples most; with every river alike:
        std::printf("  with every river weighing alike: within x2 %.1f %%, within x10 %.1f %%, "
                    "interval %.1f %%\n",
                    100.0 * s.withinTwoByRiver, 100.0 * s.withinTenByRiver,
                    s.coverage90ByRiver ? 100.0 * *s.coverage90ByRiver : 0.0);
        met = met && two && ten && band;
    }
    return met ? 0 : 1;
}
