#include "util/files.hpp"

#include <filesystem>
#include <system_error>

namespace tallorn {

std::string pathIn(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + "/" + name;
}

bool openInput(std::ifstream& stream, const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return false; // a folder opens, but every read of it fails
    }
    stream.open(path);
    return !stream.fail();
}

} // namespace tallorn
