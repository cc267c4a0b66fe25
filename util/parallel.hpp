#pragma once

// Work split into parts that run on threads of their own, for computations whose parts write
// apart: the numbers do not depend on how many parts there are or which thread runs which.

#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace tallorn {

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
