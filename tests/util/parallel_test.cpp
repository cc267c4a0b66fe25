#include "util/parallel.hpp"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tallorn
