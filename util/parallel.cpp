#include "util/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tallorn {

namespace {

// Threads that serve one run of parts at a time and wait between runs, until the process ends:
// they are never joined, since waking every one of them only for it to end took longer than the
// rest of a short run's end on a loaded machine; the process's end stops them where they wait,
// with nothing of theirs left to do.
class KeptWorkers {
public:
    KeptWorkers() = default;
    KeptWorkers(const KeptWorkers&) = delete;
    KeptWorkers& operator=(const KeptWorkers&) = delete;
    ~KeptWorkers() = delete;

    bool run(std::size_t parts, const std::function<void(std::size_t)>& part) {
        bool idle = false;
        if (!busy_.compare_exchange_strong(idle, true)) {
            return false; // a run inside a part of another
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // Threads still to start are started one by another, the calling thread starting
            // only the first: it takes part 0 in hand at once, and the parts go to the threads
            // as they come.
            wanted_ = std::max(wanted_, parts - 1);
            startOne();
            part_ = &part;
            next_ = 1;
            end_ = parts;
            unfinished_ = parts - 1;
        }
        wake_.notify_all();
        part(0);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            finished_.wait(lock, [this] { return unfinished_ == 0; });
            part_ = nullptr;
        }
        busy_ = false;
        return true;
    }

private:
    // Takes the parts of the run in hand one at a time, in any order: each part writes apart.
    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        starting_ = false;
        startOne();
        for (;;) {
            wake_.wait(lock, [this] { return next_ < end_; });
            const std::size_t p = next_++;
            const std::function<void(std::size_t)>& part = *part_;
            lock.unlock();
            part(p);
            lock.lock();
            if (--unfinished_ == 0) {
                finished_.notify_one();
            }
        }
    }

    // Starts one more thread when fewer than wanted are there and none is starting; under the
    // lock.
    void startOne() {
        if (!starting_ && threads_.size() < wanted_) {
            threads_.emplace_back([this] { serve(); });
            starting_ = true;
        }
    }

    std::atomic<bool> busy_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::vector<std::thread> threads_;
    const std::function<void(std::size_t)>* part_ = nullptr;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::size_t unfinished_ = 0;
    std::size_t wanted_ = 0;
    bool starting_ = false;
};

std::atomic<bool> keep{false};

KeptWorkers& keptWorkers() {
    static auto* const workers = new KeptWorkers;
    return *workers;
}

} // namespace

void keepWorkerThreads() {
    keep = true;
}

namespace detail {

bool runOnKeptWorkers(std::size_t parts, const std::function<void(std::size_t)>& part) {
    return keep && keptWorkers().run(parts, part);
}

} // namespace detail

} // namespace tallorn
