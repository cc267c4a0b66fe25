// Fuzzes the whole program: the input is flowData.dat, crosssection1.dat and crosssection2.dat
// joined with the file separator; they are written into a fresh temporary directory and a
// forked child runs the release run there (tallorn::runRelease), with standard input and output
// on /dev/null, and ends as the release program does: 0 for a normal run, 1 for a Failure.
//
// The child keeps the result files and the run's memory apart from the fuzzer's. Exit status 0
// or 1 is a sound end. A child that dies by a signal (a
// sanitizer report ends it with SIGABRT), ends with any other status, or runs longer than the
// time limit makes the fuzzer abort, so that the input is saved as a crash.
//
// The child's coverage stays in the child: this target finds faults on the real road of a run,
// including the result files and the fatal ends, but gets no coverage guidance from the run
// itself. fuzz_pipeline is the guided, in-process counterpart on the same input format.
#include "analysis/release_run/release_run.hpp"
#include "fuzz/fuzz_input.hpp"
#include "io/legacy/geometry_file.hpp"
#include "util/error.hpp"

#include <sanitizer/common_interface_defs.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::size_t maxInput = 4096; // bytes of the three files together
// Below libFuzzer's -timeout=10 of ./build.sh, so that this target ends a hanging child itself.
constexpr auto timeLimit = std::chrono::seconds(8);
constexpr const char* fileNames[] = {"flowData.dat", "crosssection1.dat", "crosssection2.dat"};

// Every exit of the core passes status 1 (a fatal condition); libFuzzer's own exit handler,
// registered earlier, must not run in the child, so this one ends it first.
void childExit() {
    _exit(1);
}

// A sanitizer report in the child ends it by a signal, not by libFuzzer's crash path.
void childDeath() {
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

[[noreturn]] void runChild(const std::string& directory) {
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGINT, SIGTERM, SIGALRM, SIGUSR1,
                    SIGUSR2, SIGXFSZ}) {
        std::signal(sig, SIG_DFL);
    }
    __sanitizer_set_death_callback(childDeath);
    std::atexit(childExit);
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0 ||
        chdir(directory.c_str()) != 0) {
        _exit(3);
    }
    try {
        tallorn::runRelease(std::string(), tallorn::release3Policy);
    } catch (const tallorn::Failure&) {
        _exit(1);
    }
    _exit(0);
}

[[noreturn]] void failRun(const std::string& what) {
    std::fprintf(stderr, "fuzz_run: the run %s\n", what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > maxInput) {
        return 0;
    }
    const auto texts = tallorn::fuzz::splitFiles<3>(data, size);
    {
        // The survey is read here as well, only to leave out a section too large to rate.
        std::istringstream survey(texts[1]);
        std::istringstream zones(texts[2]);
        const tallorn::GeometryReading reading = tallorn::readGeometryFrom(survey, zones);
        if (!tallorn::fuzz::withinFuzzBudget(reading.survey)) {
            return 0;
        }
    }

    std::string pattern =
        (std::filesystem::temp_directory_path() / "tallorn-fuzz-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("fuzz_run: mkdtemp");
        std::abort();
    }
    const std::string directory = pattern;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::ofstream(directory + "/" + fileNames[i], std::ios::binary) << texts[i];
    }

    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fuzz_run: fork");
        std::abort();
    }
    if (child == 0) {
        runChild(directory);
    }

    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    auto pause = std::chrono::microseconds(20);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            std::perror("fuzz_run: waitpid");
            std::abort();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            std::filesystem::remove_all(directory);
            failRun("did not end within " + std::to_string(timeLimit.count()) + " s; killed");
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(2)) {
            pause *= 2;
        }
    }
    std::filesystem::remove_all(directory);

    if (WIFSIGNALED(status)) {
        failRun("died by signal " + std::to_string(WTERMSIG(status)));
    }
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1)) {
        failRun("ended with exit status " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    }
    return 0;
}
