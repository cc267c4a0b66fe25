#include "util/part_files.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <unistd.h>

namespace tallorn {

namespace {

// The temporary files being written, for the signal handlers: fixed storage, so that a handler
// reads them without allocating. A slot is free (0), being filled (1) or holds a path (2).
constexpr std::size_t slots = 64;
constexpr std::size_t longestPath = 4096;
std::array<std::atomic<int>, slots> slotState{};
std::array<std::array<char, longestPath>, slots> slotPath{};

int takeSlot(const std::string& path) {
    if (path.size() >= longestPath) {
        return -1;
    }
    for (std::size_t i = 0; i < slots; ++i) {
        int expected = 0;
        if (slotState[i].compare_exchange_strong(expected, 1)) {
            std::memcpy(slotPath[i].data(), path.c_str(), path.size() + 1);
            slotState[i].store(2);
            return static_cast<int>(i);
        }
    }
    return -1; // more files at once than slots: written all the same, not removed on a signal
}

void freeSlot(int slot) {
    if (slot >= 0) {
        slotState[static_cast<std::size_t>(slot)].store(0);
    }
}

extern "C" void removePartsAndEnd(int signal) {
    for (std::size_t i = 0; i < slots; ++i) {
        if (slotState[i].load() == 2) {
            ::unlink(slotPath[i].data());
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The pid of NAME.<pid>.part; 0 for a name of another form.
pid_t partPid(const std::string& name) {
    const std::string suffix = ".part";
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    const std::size_t end = name.size() - suffix.size();
    std::size_t begin = end;
    while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9') {
        --begin;
    }
    if (begin == end || end - begin > 9 || begin == 0 || name[begin - 1] != '.') {
        return 0;
    }
    return static_cast<pid_t>(std::stol(name.substr(begin, end - begin)));
}

} // namespace

std::string partPathOf(const std::string& path) {
    return path + "." + std::to_string(::getpid()) + ".part";
}

PartFile::PartFile(const std::string& path) : path_(path), slot_(takeSlot(path)) {}

PartFile::~PartFile() {
    if (!kept_) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    freeSlot(slot_);
}

void PartFile::keep() {
    kept_ = true;
    freeSlot(slot_);
    slot_ = -1;
}

void removePartsOnSignals() {
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction action {};
        action.sa_handler = removePartsAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

std::vector<std::string> removeStrayParts(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(
        folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder), error);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!swept.insert(error ? folder : canonical.string()).second) {
            return {};
        }
    }
    std::vector<std::string> removed;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    if (error) {
        return removed;
    }
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        const pid_t pid = partPid(name);
        if (pid <= 0 || pid == ::getpid()) {
            continue;
        }
        // A process that does not exist: kill with no signal fails with ESRCH. One of another
        // user fails with EPERM and stays.
        if (::kill(pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        if (entry.is_regular_file(error) && std::filesystem::remove(entry.path(), error)) {
            removed.push_back(name);
        }
    }
    return removed;
}

} // namespace tallorn
