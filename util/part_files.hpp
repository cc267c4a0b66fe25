#pragma once

// The temporary files a result is written into before it is renamed over its name: one name per
// process (NAME.<pid>.part), so that two runs into the same folder never write the same
// temporary file, removed on any failure, and on SIGINT and SIGTERM when the program asks for it.

#include <string>
#include <vector>

namespace tallorn {

// NAME.<pid>.part beside `path`, the pid of this process.
std::string partPathOf(const std::string& path);

// A temporary file being written: registered for removal by the signal handlers while it exists.
// The destructor removes the file unless `keep` was called (after the rename over its name).
class PartFile {
public:
    explicit PartFile(const std::string& path);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    const std::string& path() const { return path_; }
    // The file has been renamed: nothing is left to remove.
    void keep();

private:
    std::string path_;
    int slot_ = -1;
    bool kept_ = false;
};

// Installs handlers of SIGINT and SIGTERM that remove the temporary files being written and then
// end the process by the same signal, as its default action would. For programs only.
void removePartsOnSignals();

// Removes, in `folder`, every NAME.<pid>.part whose process no longer exists (a run that was
// killed); a part of a living process, of this one, and any other file stay. Does this once per
// folder and process. Returns the names removed.
std::vector<std::string> removeStrayParts(const std::string& folder);

} // namespace tallorn
