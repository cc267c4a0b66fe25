#include "util/part_files.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tallorn {
namespace {

namespace fs = std::filesystem;

// A fresh folder, removed with what it holds.
struct Folder {
    fs::path path = fs::temp_directory_path() /
                    ("tallorn-parts-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

// The pid of a process that has ended: a child that exits at once, waited for.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(PartFiles, NameCarriesThePid) {
    EXPECT_EQ(partPathOf("out/hydraulics.csv"),
              "out/hydraulics.csv." + std::to_string(::getpid()) + ".part");
}

// Of the files in a folder, only the parts of ended processes are removed, and only at the first
// sweep of that folder.
TEST(PartFiles, StrayPartsOfEndedProcessesAreRemoved) {
    const Folder folder;
    const std::string ended = std::to_string(endedProcess());
    const std::string living = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {{"hydraulics.csv." + ended + ".part", true},
                          {"yield-steps.csv." + ended + ".part", true},
                          {"hydraulics.csv." + living + ".part", false},
                          {"hydraulics.csv." + own + ".part", false},
                          {"hydraulics.csv.part", false},
                          {"hydraulics.csv", false},
                          {"notes." + ended, false},
                          {"a.x" + ended + ".part", false}};
    for (const Case& c : cases) {
        touch(folder.file(c.name));
    }
    const std::vector<std::string> removed = removeStrayParts(folder.path.string());
    EXPECT_EQ(removed.size(), 2U);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(folder.file(c.name)), !c.removed) << c.name;
    }
    touch(folder.file(cases[0].name));
    EXPECT_TRUE(removeStrayParts(folder.path.string()).empty()) << "swept once a process";
    EXPECT_TRUE(fs::exists(folder.file(cases[0].name)));
}

// A part that is not kept is removed when it goes; a kept one (renamed) is not looked for.
TEST(PartFiles, RemovedUnlessKept) {
    const Folder folder;
    const std::string path = folder.file("a.csv.part");
    {
        const PartFile part(path);
        touch(path);
    }
    EXPECT_FALSE(fs::exists(path));
    {
        PartFile part(path);
        touch(path);
        part.keep();
    }
    EXPECT_TRUE(fs::exists(path));
}

// SIGTERM and SIGINT while a part is written: the part is removed and the process ends by the
// signal.
TEST(PartFiles, RemovedOnSignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        const Folder folder;
        const std::string path = folder.file("hydraulics.csv.part");
        const pid_t child = ::fork();
        if (child == 0) {
            removePartsOnSignals();
            const PartFile part(path);
            touch(path);
            std::raise(signal);
            ::_exit(3); // not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, signal);
        EXPECT_FALSE(fs::exists(path)) << signal;
    }
}

} // namespace
} // namespace tallorn
