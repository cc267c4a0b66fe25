#include "util/parallel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

namespace tallorn {
namespace {

// The calling thread's affinity narrowed to its first `count` CPUs while it lives.
class NarrowedAffinity {
public:
    explicit NarrowedAffinity(int count) {
        CPU_ZERO(&before_);
        sched_getaffinity(0, sizeof(before_), &before_);
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &narrowed);
                ++taken;
            }
        }
        applied_ = taken == count && sched_setaffinity(0, sizeof(narrowed), &narrowed) == 0;
    }
    ~NarrowedAffinity() { sched_setaffinity(0, sizeof(before_), &before_); }
    NarrowedAffinity(const NarrowedAffinity&) = delete;
    NarrowedAffinity& operator=(const NarrowedAffinity&) = delete;
    bool applied() const { return applied_; }

private:
    cpu_set_t before_;
    bool applied_ = false;
};

// The CPUs the process may run on, not the machine's: under an affinity of 1 and of 2 CPUs.
TEST(UsableProcessors, FollowTheAffinity) {
    for (const int count : {1, 2}) {
        const NarrowedAffinity narrowed(count);
        if (!narrowed.applied()) {
            GTEST_SKIP() << "fewer than " << count << " CPUs to run on";
        }
        EXPECT_EQ(usableProcessors(), static_cast<unsigned>(count));
    }
}

// The parts a thread other than the caller has run, over every run of the test.
thread_local int partsRunHere = 0;

// With the threads kept (as the programs keep them): runs of 2 to 12 parts and back, each part
// run once and on the calling thread for part 0; a run inside a part (on threads of its own, the
// kept ones being busy), whose parts are run too; the first failure in the order of the parts
// thrown again; and the later runs served by threads that ran parts before.
TEST(RunInParts, KeptThreadsServeRunAfterRun) {
    keepWorkerThreads();
    const std::thread::id caller = std::this_thread::get_id();
    int mostOnOneThread = 0;
    for (const std::size_t parts : {2, 5, 12, 3, 12, 1, 7}) {
        std::vector<std::atomic<int>> runs(parts);
        std::vector<int> seenBefore(parts, 0);
        std::vector<int> inner(parts * 3, 0);
        runInParts(parts, [&](std::size_t p) {
            ++runs[p];
            if ((p == 0) != (std::this_thread::get_id() == caller)) {
                ++runs[p]; // part 0 alone belongs to the caller
            }
            if (p != 0) {
                seenBefore[p] = partsRunHere++;
            }
            runInParts(3, [&](std::size_t q) { inner[p * 3 + q] = static_cast<int>(q) + 1; });
        });
        for (std::size_t p = 0; p < parts; ++p) {
            EXPECT_EQ(runs[p], 1) << parts << " parts, part " << p;
            EXPECT_EQ(inner[p * 3] + inner[p * 3 + 1] + inner[p * 3 + 2], 6) << "part " << p;
            mostOnOneThread = std::max(mostOnOneThread, seenBefore[p]);
        }
    }
    EXPECT_GT(mostOnOneThread, 0) << "every run was served by threads of its own";
    try {
        runInParts(6, [](std::size_t p) {
            if (p == 2 || p == 4) {
                throw std::runtime_error("part " + std::to_string(p));
            }
        });
        ADD_FAILURE() << "no failure thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "part 2");
    }
    // The threads serve the next run after a failure.
    std::vector<int> after(4, 0);
    runInParts(4, [&](std::size_t p) { after[p] = 1; });
    EXPECT_EQ(after, (std::vector<int>{1, 1, 1, 1}));
}

} // namespace
} // namespace tallorn
