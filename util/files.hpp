#pragma once

#include <fstream>
#include <string>

namespace tallorn {

// Tag for a record that opens no file: tests and tools fill it from a stream of their own.
struct NoFile {};
inline constexpr NoFile noFile{};

// The path of a run file: `name` in `directory`, or in the working directory when it is empty.
std::string pathIn(const std::string& directory, const std::string& name);

// Opens an input file for reading in text mode; false when it cannot be opened or is a folder.
bool openInput(std::ifstream& stream, const std::string& path);

} // namespace tallorn
