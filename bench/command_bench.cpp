// Time of the tallorn subcommands beside one run of Tallorn-V3 on the same section, measured side
// by side in one benchmark run: the built programs are started as a user starts them (a process
// each, output to /dev/null), in rounds that run each program once in turn. Each ratio is the
// median over the rounds of the two times of one round; the times printed are the medians of
// their rounds. Prints each ratio against its target and exits 1 when one is missed.
//
//   run:   tallorn run on the 20,000-point valley of the rating-curve benchmark, written as
//          files, against Tallorn-V3's run of the same folder: at most 1.1 times. The
//          threshold search of each formula is counted in discharges: at most 40.
//   fit:   the constant-coefficient fit of examples/big-wood-river against its 38 gaugings,
//          against one release run of the section: at most 20 times. With its dated samples
//          (every formula calibrated, the folds, the nested folds, the stacking weights and the
//          nested scores): at most fitWithSamplesLimit times a release run, 25 times the ratio
//          of the fit of the same samples before the stack and the nested folds.
//   yield: a 46-year daily record on the Big Wood section (the shipped USGS record of
//          2011-2015, repeated with its dates shifted by 4 years each time), against one
//          release run of the section: at most 3 times.
//   mixtures: with a surface grain-size curve of 15 classes on the Big Wood section (its pebble
//          count with three sizes added on its curve), tallorn run at the ten discharges of the
//          release run with the three formulas of mixtures against tallorn run without the
//          curve: at most 1.5 times; and the 46-year yield with them against one release run:
//          at most 6 times.
//   bootstrap: tallorn yield of the Ketchum record with the Big Wood samples (dated) and
//          gaugings and --bootstrap 1000, the default (the stack of the rows, a row drawn by the
//          weights in each draw) and the formula row constant/mpm/factor+scale: the command's
//          CPU time (user + system, the fit included) over the draws, against the CPU time of
//          one release run: at most 1 for the stack, 4 for the formula row; and its wall time
//          on two threads against one: at most 0.6. CPU times, which the machine's load moves
//          less than wall times. With --choice-per-draw (each draw refits every row with its
//          folds and stacks them anew), on 100 draws: at most 200 release runs of CPU a draw.
#include "analysis/study/section_study.hpp"
#include "bench/repeated_record.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path examples = TALLORN_EXAMPLES;
const fs::path flowRecord = TALLORN_FLOW_RECORD;
const std::string releaseProgram = TALLORN_V3;
const std::string tallornProgram = TALLORN_EXE;

// Runs `program` with `arguments` in `directory`, standard input, output and error on /dev/null;
// false when it does not end with status 0.
bool spawn(const std::string& program, const std::vector<std::string>& arguments,
           const fs::path& directory) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 ||
            chdir(directory.c_str()) != 0) {
            _exit(127);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The CPU time (user + system, s) of `program` run to its end: the children's usage before and
// after. Fails the benchmark when the run fails.
double cpuSeconds(const std::string& program, const std::vector<std::string>& arguments,
                  const fs::path& directory) {
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    if (!spawn(program, arguments, directory)) {
        std::fprintf(stderr, "command_bench: %s failed in %s\n", program.c_str(),
                     directory.c_str());
        std::exit(2);
    }
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
           seconds(before.ru_stime);
}

struct Command {
    std::string program;
    std::vector<std::string> arguments;
    fs::path directory;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The times of each command over `rounds` rounds, each round running every command once in turn;
// times[c][k] is the time of command c in round k, s. Fails the benchmark when a run fails.
std::vector<std::vector<double>> timeRounds(const std::vector<Command>& commands, int rounds) {
    std::vector<std::vector<double>> times(commands.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < commands.size(); ++c) {
            const Command& command = commands[c];
            const auto start = std::chrono::steady_clock::now();
            if (!spawn(command.program, command.arguments, command.directory)) {
                std::fprintf(stderr, "command_bench: %s failed in %s\n", command.program.c_str(),
                             command.directory.c_str());
                std::exit(2);
            }
            times[c].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    return times;
}

// The median over the rounds of command c's time over the first command's in the same round:
// a machine whose speed drifts during the benchmark slows both runs of a round alike.
double medianRatio(const std::vector<std::vector<double>>& times, std::size_t c) {
    std::vector<double> ratios;
    for (std::size_t k = 0; k < times[c].size(); ++k) {
        ratios.push_back(times[c][k] / times[0][k]);
    }
    return median(ratios);
}

void copyExample(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const char* name : {"flowData.dat", "crosssection1.dat", "crosssection2.dat"}) {
        fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
    }
}

// The valley of the rating-curve benchmark: 20,000 points 0.1 m apart, a parabolic floor rising
// 48 m to both ends and a 2 m deep main channel 16 m wide in the middle.
void writeValley(const fs::path& dir) {
    fs::create_directories(dir);
    std::ofstream survey(dir / "crosssection1.dat");
    survey << "Valley of 20,000 points: label station[m] elevation[m]\n";
    const double width = 0.1 * 19999;
    const double centre = width / 2;
    for (int i = 0; i < 20000; ++i) {
        const double x = 0.1 * i;
        const double offset = std::fabs(x - centre);
        const double z = offset < 8.0 ? 2.0 * (offset / 8.0) * (offset / 8.0)
                                      : 2.0 + 48.0 * std::pow((offset - 8.0) / (centre - 8.0), 2);
        survey << "P" << i << ' ' << x << ' ' << z << '\n';
    }
    std::ofstream(dir / "crosssection2.dat")
        << "Zones\nzones -1 " << width + 1 << ' ' << centre - 8.0 << ' ' << centre + 8.0 << '\n';
    std::ofstream(dir / "flowData.dat") << "Valley\nvalues 100 0.5 30 64 20 25 \"MPM\"\n";
}

// The Big Wood surface pebble count in 15 classes: the sizes of the shipped curve and, on the
// curve (linear in log2 of the size), 45.3, 152 and 171 mm.
void writeFifteenClasses(const fs::path& path) {
    std::ofstream(path) << "size_mm percent_finer\n"
                           "0.125 0\n0.25 0\n0.5 0.01\n1 0.0434054\n2 0.1213513\n"
                           "4 0.4684763\n8 1.2796453\n16 2.4502853\n32 4.7642153\n"
                           "45.3 6.712\n64 8.6494053\n90 16.5212153\n128 24.9964053\n"
                           "152 55.613\n171 76.598\n195 99.9967053\n";
}

// The fit of the Big Wood samples and gaugings before the stack and the nested folds took 69.2
// times a release run of the section (median wall times of 7 fits and 21 release runs, measured
// side by side on one machine; docs/uncertainty.md): 25 times that.
constexpr double fitWithSamplesLimit = 25.0 * 69.2;

struct Target {
    const char* name;
    double ratio;
    double limit;
};

} // namespace

int main() {
    const fs::path work =
        fs::temp_directory_path() / ("tallorn-command-bench-" + std::to_string(::getpid()));
    fs::remove_all(work);
    std::vector<Target> targets;

    // run on the valley
    const fs::path valley = work / "valley";
    writeValley(valley);
    const auto valleyTimes = timeRounds(
        {{releaseProgram, {}, valley}, {tallornProgram, {"run", "--quiet", "."}, valley}}, 9);
    const double releaseValley = median(valleyTimes[0]);
    const double runValley = median(valleyTimes[1]);
    targets.push_back(
        {"tallorn run / Tallorn-V3, 20,000-point valley", medianRatio(valleyTimes, 1), 1.1});
    std::size_t searched = 0;
    {
        tallorn::SectionStudy study(valley.string(), {});
        for (std::size_t i = 0; i < study.formulas().size(); ++i) {
            const std::size_t before = study.dischargesEvaluated();
            study.thresholdDischarge(i);
            searched = std::max(searched, study.dischargesEvaluated() - before);
        }
    }
    targets.push_back(
        {"threshold search, discharges per formula", static_cast<double>(searched), 40});

    // fit and yield on Big Wood
    const fs::path bigWood = work / "big-wood-river";
    copyExample(examples / "big-wood-river", bigWood);
    const std::string gaugings = (examples / "big-wood-river" / "gaugings.txt").string();
    const fs::path record = work / "46-years.csv";
    tallorn::bench::writeRepeatedRecord(flowRecord.string(), record.string(), 46);
    const std::string curve = (work / "fifteen-classes.txt").string();
    writeFifteenClasses(curve);
    const auto bigWoodTimes = timeRounds(
        {{releaseProgram, {}, bigWood},
         {tallornProgram,
          {"fit", ".", "--gaugings", gaugings, "--out", (work / "fit").string()},
          bigWood},
         {tallornProgram,
          {"yield", ".", "--flows", record.string(), "--out", (work / "yield").string()},
          bigWood},
         {tallornProgram, {"run", ".", "--quiet", "--out", (work / "run").string()}, bigWood},
         {tallornProgram,
          {"run", ".", "--quiet", "--grain-sizes", curve, "--out",
           (work / "run-mixtures").string()},
          bigWood},
         {tallornProgram,
          {"yield", ".", "--flows", record.string(), "--grain-sizes", curve, "--out",
           (work / "yield-mixtures").string()},
          bigWood},
         {tallornProgram,
          {"fit", ".", "--gaugings", gaugings, "--samples",
           (examples / "big-wood-river" / "samples-dated.txt").string(), "--out",
           (work / "fit-samples").string()},
          bigWood}},
        21);
    const double releaseBigWood = median(bigWoodTimes[0]);
    const double fitBigWood = median(bigWoodTimes[1]);
    const double yieldBigWood = median(bigWoodTimes[2]);
    targets.push_back(
        {"tallorn fit / Tallorn-V3, Big Wood River", medianRatio(bigWoodTimes, 1), 20});
    targets.push_back({"tallorn yield of 46 years / Tallorn-V3, Big Wood River",
                       medianRatio(bigWoodTimes, 2), 3});
    const std::vector<std::vector<double>> runs = {bigWoodTimes[3], bigWoodTimes[4]};
    targets.push_back(
        {"tallorn run with the mixtures / without, Big Wood River", medianRatio(runs, 1), 1.5});
    targets.push_back({"tallorn yield of 46 years with the mixtures / Tallorn-V3",
                       medianRatio(bigWoodTimes, 5), 6});
    targets.push_back({"tallorn fit with samples, nested scores / Tallorn-V3",
                       medianRatio(bigWoodTimes, 6), fitWithSamplesLimit});

    // The bootstrap: CPU time of the command over its draws against a release run's CPU time.
    constexpr int releaseRuns = 40;
    double releaseCpu = 0.0;
    for (int i = 0; i < releaseRuns; ++i) {
        releaseCpu += cpuSeconds(releaseProgram, {}, bigWood);
    }
    releaseCpu /= releaseRuns;
    constexpr int draws = 1000;
    const std::vector<std::string> bootstrap = {
        "yield",
        ".",
        "--flows",
        flowRecord.string(),
        "--samples",
        (examples / "big-wood-river" / "samples-dated.txt").string(),
        "--gaugings",
        gaugings,
        "--bootstrap",
        std::to_string(draws),
        "--quiet",
        "--out",
        (work / "bands").string()};
    for (const char* use : {"", "constant/mpm/factor+scale"}) {
        std::vector<std::string> arguments = bootstrap;
        if (*use != '\0') {
            arguments.insert(arguments.end(), {"--use", use});
        }
        std::vector<std::string> one = arguments;
        one.insert(one.end(), {"--threads", "1"});
        std::vector<std::string> two = arguments;
        two.insert(two.end(), {"--threads", "2"});
        const double cpu = cpuSeconds(tallornProgram, one, bigWood);
        const auto wall =
            timeRounds({{tallornProgram, one, bigWood}, {tallornProgram, two, bigWood}}, 3);
        std::printf("tallorn yield --bootstrap %d%s%s: %.2f ms of CPU a draw, Tallorn-V3 %.2f ms "
                    "a run; wall %.3f s on one thread, %.3f s on two\n",
                    draws, *use != '\0' ? " --use " : "", use, 1000.0 * cpu / draws,
                    1000.0 * releaseCpu, median(wall[0]), median(wall[1]));
        targets.push_back({*use != '\0' ? "bootstrap, formula row: CPU a draw / Tallorn-V3 CPU"
                                        : "bootstrap, stack: CPU a draw / Tallorn-V3 CPU",
                           cpu / draws / releaseCpu, *use != '\0' ? 4.0 : 1.0});
        targets.push_back({*use != '\0' ? "bootstrap, formula row: wall on 2 threads / on 1"
                                        : "bootstrap, stack: wall on 2 threads / on 1",
                           medianRatio({wall[0], wall[1]}, 1), 0.6});
    }

    // Each draw stacking the rows anew (every row refitted with its folds on the draw's groups):
    // on 100 draws, since 1000 of them take minutes of CPU.
    constexpr int perDrawDraws = 100;
    std::vector<std::string> perDraw = bootstrap;
    perDraw[std::find(perDraw.begin(), perDraw.end(), "--bootstrap") - perDraw.begin() + 1] =
        std::to_string(perDrawDraws);
    perDraw.insert(perDraw.end(), {"--choice-per-draw", "--threads", "1"});
    const double perDrawCpu = cpuSeconds(tallornProgram, perDraw, bigWood);
    std::printf("tallorn yield --bootstrap %d --choice-per-draw: %.2f ms of CPU a draw\n",
                perDrawDraws, 1000.0 * perDrawCpu / perDrawDraws);
    targets.push_back({"bootstrap, --choice-per-draw: CPU a draw / Tallorn-V3 CPU",
                       perDrawCpu / perDrawDraws / releaseCpu, 200.0});

    std::printf("Tallorn-V3: valley %.4f s, Big Wood %.5f s\n", releaseValley, releaseBigWood);
    std::printf("tallorn: run on the valley %.4f s, fit %.5f s, yield of 46 years %.5f s\n",
                runValley, fitBigWood, yieldBigWood);
    std::printf(
        "tallorn with the mixtures: run %.5f s (without %.5f s), yield of 46 years %.5f s\n",
        median(bigWoodTimes[4]), median(bigWoodTimes[3]), median(bigWoodTimes[5]));
    int missed = 0;
    for (const Target& t : targets) {
        const bool ok = t.ratio <= t.limit;
        missed += ok ? 0 : 1;
        std::printf("%-58s %8.3f (at most %g) %s\n", t.name, t.ratio, t.limit,
                    ok ? "ok" : "MISSED");
    }
    fs::remove_all(work);
    return missed == 0 ? 0 : 1;
}
