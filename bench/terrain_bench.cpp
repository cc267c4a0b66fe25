// The terrain cut and the start-up of the programs, measured side by side in one run.
//
//   cut:      `tallorn section cut` of a 2 km line at 1 m spacing from a generated 10,000 x
//             10,000 GeoTIFF of 1 m cells, tiled 256 x 256 and DEFLATE-compressed (written once
//             into the build tree), warm (after one run): at most 0.5 s as a process, and the
//             same cut in process; the blocks GDAL's cache holds after the first cut in this
//             process are the blocks read: at most 64 of the raster's 1,600 (the line crosses
//             some 12, each read with its neighbours where a point's cells straddle two).
//   start-up: tallorn --version, which links no GDAL, against Tallorn-V3 --version in the same
//             rounds: at most 1.5 times; tallorn-section --help, which loads GDAL, beside them
//             shows what GDAL would add.
// Prints each time and ratio against its target and exits 1 when one is missed.
#include "analysis/terrain/sections.hpp"
#include "io/terrain/dem.hpp"
#include "tests/support/dem_files.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

double seconds(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::cerr << "failed: " << command << "\n";
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool check(const char* what, double value, double target) {
    std::printf("%-40s %9.4f  (target at most %g)  %s\n", what, value, target,
                value <= target ? "ok" : "MISSED");
    return value <= target;
}

} // namespace

int main() {
    const std::string dem = TALLORN_BENCH_DIR "/terrain-10000.tif";
    if (!std::filesystem::exists(dem)) {
        std::cout << "Writing " << dem << " (10,000 x 10,000 cells, once)" << std::endl;
        tallorn::testing::DemGrid grid;
        grid.width = 10000;
        grid.height = 10000;
        grid.left = 600000.0;
        grid.top = 4810000.0;
        grid.tiled = true;
        grid.type = GDT_Float32;
        // A valley running north with a channel 10 m wide, falling 1 m per km.
        grid.ground = [](double x, double y) {
            const double across = std::fabs(x - 605000.0);
            return 1500.0 + (across < 5.0 ? -2.0 : 0.05 * across) + 0.001 * (y - 4800000.0);
        };
        tallorn::testing::writeDem(dem + ".part.tif", grid);
        std::filesystem::rename(dem + ".part.tif", dem);
    }
    const std::string out = TALLORN_BENCH_DIR "/terrain-cut";
    // 2 km across the valley, obliquely: 1,600 m east and 1,200 m north.
    const std::string cut = std::string(TALLORN_EXE) + " section cut " + dem +
                            " --line 604000,4805000,605600,4806200 --spacing 1 --out " + out;
    seconds(cut); // warm
    std::vector<double> process;
    std::vector<double> inProcess;
    for (int round = 0; round < 5; ++round) {
        process.push_back(seconds(cut));
        tallorn::CutRequest request;
        request.dem = dem;
        request.line = {{604000, 4805000}, {605600, 4806200}};
        request.spacing = 1.0;
        const auto start = std::chrono::steady_clock::now();
        const tallorn::SectionFiles files = tallorn::cutSection(request);
        inProcess.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (files.survey.empty()) {
            return 1;
        }
    }
    bool ok = true;
    double blocks = 0.0;
    {
        // The raster still open, its blocks still in GDAL's cache.
        const tallorn::Dem raster(dem);
        const std::vector<tallorn::GroundSample> samples =
            raster.along({{604000, 4805000}, {605600, 4806200}}, 1.0);
        blocks = static_cast<double>(GDALGetCacheUsed64()) / (256.0 * 256.0 * 4.0);
        if (samples.size() != 2001 || blocks < 1.0) {
            std::cerr << "the cut read " << samples.size() << " points from " << blocks
                      << " blocks\n";
            return 1;
        }
    }
    ok = check("blocks read by the cut (of 1,600)", blocks, 64) && ok;
    ok = check("cut 2 km at 1 m, process, s", median(process), 0.5) && ok;
    ok = check("cut 2 km at 1 m, in process, s", median(inProcess), 0.5) && ok;

    std::vector<double> v3;
    std::vector<double> tallorn;
    std::vector<double> section;
    std::vector<double> ratio;
    for (int round = 0; round < 21; ++round) {
        v3.push_back(seconds(std::string(TALLORN_V3) + " --version"));
        tallorn.push_back(seconds(std::string(TALLORN_EXE) + " --version"));
        section.push_back(seconds(std::string(TALLORN_SECTION) + " --help"));
        ratio.push_back(tallorn.back() / v3.back());
    }
    std::printf("start-up, s: Tallorn-V3 %.4f, tallorn %.4f, tallorn-section (GDAL) %.4f\n",
                median(v3), median(tallorn), median(section));
    ok = check("start-up tallorn / Tallorn-V3", median(ratio), 1.5) && ok;
    return ok ? 0 : 1;
}
