#pragma once

// Work split into parts that run on threads of their own, for computations whose parts write
// apart: the numbers do not depend on how many parts there are or which thread runs which.

#include <cstddef>
#include <exception>
#include <functional>
#include <sched.h>
#include <thread>
#include <vector>

namespace tallorn {

// The CPUs this process may run on (its affinity, as sched_getaffinity gives it, which a
// container, taskset or a batch system may narrow), at least 1; where the affinity cannot be
// read, the machine's hardware threads.
inline unsigned usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1U;
}

// How a summary says the threads of a default count: "4 threads (the CPUs this process may run
// on)".
inline const char* usableProcessorsSaid() {
    return "the CPUs this process may run on";
}

// For programs: the threads that runInParts starts are kept when their parts end, waiting for
// the parts of the next run, until the process ends; a run of many short stages (the capacities,
// the summaries and the tables of a yield) then starts each thread once. Without it (the module,
// the tests) every run starts threads of its own.
void keepWorkerThreads();

namespace detail {
// Runs part(0) on the calling thread and part(p), p from 1 to parts - 1, on the kept threads
// (more are started when there are too few) and returns true once all have ended; returns false
// at once, having run nothing, when no threads are kept or they serve another run (a run inside
// a part). `part` must not throw.
bool runOnKeptWorkers(std::size_t parts, const std::function<void(std::size_t)>& part);
} // namespace detail

// Runs work(p) for every part p from 0 to parts - 1, part 0 on the calling thread and each other
// on a thread of its own, and returns when all have ended. A part that throws ends alone; the
// first exception in the order of the parts is thrown again here.
template <typename Work> void runInParts(std::size_t parts, const Work& work) {
    std::vector<std::exception_ptr> errors(parts);
    const auto guarded = [&](std::size_t p) {
        try {
            work(p);
        } catch (...) {
            errors[p] = std::current_exception();
        }
    };
    if (parts > 1 && detail::runOnKeptWorkers(parts, guarded)) {
        for (const std::exception_ptr& error : errors) {
            if (error) {
                std::rethrow_exception(error);
            }
        }
        return;
    }
    std::vector<std::thread> workers;
    for (std::size_t p = 1; p < parts; ++p) {
        workers.emplace_back(guarded, p);
    }
    if (parts > 0) {
        guarded(0);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

} // namespace tallorn
