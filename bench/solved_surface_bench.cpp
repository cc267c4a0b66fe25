// What the search for a lower crossing inside the sub-step costs the solved water surface: on the
// three example sections, 400 discharges spread geometrically from 0.1 % to 99 % of the rating
// curve's largest are solved with the search and without it (regula falsi alone), in rounds
// that run both in turn; beside them, the capacities of every formula at the same discharges
// (what `yield` pays per distinct discharge). Prints, per section, the discharges worked out per
// solve with and without the search, the ratio of the solve times (median over the rounds), and
// the time the search adds as a share of the capacities; exits 1 when a target is missed.
#include "analysis/study/section_study.hpp"
#include "core/geometry/solved_surface.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F> double seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    constexpr double solveRatioLimit = 1.5; // solve with the search / without
    constexpr double shareLimit = 0.05;     // the added time / the capacities
    constexpr int rounds = 15;
    bool met = true;
    for (const char* name : {"big-wood-river", "mountain-torrent", "rosebud-creek"}) {
        const tallorn::SectionStudy study((fs::path(TALLORN_EXAMPLES) / name).string(), {});
        const tallorn::RatedSection& rated = study.rated();
        std::vector<double> discharges;
        const double top = study.largestDischarge();
        for (int i = 0; i < 400; ++i) {
            discharges.push_back(top * 0.001 * std::pow(990.0, i / 399.0));
        }
        std::vector<double> ratios;
        std::vector<double> shares;
        double perSolveWith = 0.0;
        double perSolveWithout = 0.0;
        double sink = 0.0;
        for (int r = 0; r < rounds; ++r) {
            // A fresh solver each round, so that the sub-stages are worked out in both alike.
            tallorn::SurfaceSolver with(rated.profile, rated.table, study.flowData().slope,
                                        study.resistanceLaw());
            tallorn::SurfaceSolver without(rated.profile, rated.table, study.flowData().slope,
                                           study.resistanceLaw());
            without.searchLowerCrossings(false);
            const double tWith = seconds([&] {
                for (const double Q : discharges) {
                    sink += with.solve(Q).wse;
                }
            });
            const double tWithout = seconds([&] {
                for (const double Q : discharges) {
                    sink += without.solve(Q).wse;
                }
            });
            std::vector<double> bare;
            std::vector<double> armour;
            const double tCapacities = seconds([&] {
                for (const double Q : discharges) {
                    study.capacitiesAt(Q, bare, armour);
                    sink += bare.front();
                }
            });
            ratios.push_back(tWith / tWithout);
            shares.push_back((tWith - tWithout) / tCapacities);
            perSolveWith = static_cast<double>(with.dischargesEvaluated()) / discharges.size();
            perSolveWithout =
                static_cast<double>(without.dischargesEvaluated()) / discharges.size();
        }
        const double ratio = median(ratios);
        const double share = median(shares);
        const bool ok = ratio <= solveRatioLimit && share <= shareLimit;
        met = met && ok;
        std::printf("%-17s discharges per solve %5.2f with the search, %5.2f without; solve "
                    "time ratio %.3f (at most %g); added time / capacities %.4f (at most %g) "
                    "%s\n",
                    name, perSolveWith, perSolveWithout, ratio, solveRatioLimit, share, shareLimit,
                    ok ? "met" : "MISSED");
        if (std::isnan(sink)) {
            std::printf("(a discharge was not a number)\n");
        }
    }
    return met ? 0 : 1;
}
