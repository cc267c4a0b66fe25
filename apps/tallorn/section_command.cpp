/*
 * Hands the words typed after `section` to a second executable, which takes over the process. The
 * callback stores the unparsed words, and execute turns them into an argument vector for execv.
 * When that call succeeds nothing after it runs, and the exit status is the other program's.
 */
#include "apps/tallorn/section_command.hpp"

#include "apps/tallorn/common_options.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace tallorn::cli {

std::string sectionProgram() {
    std::error_code error;
    // The error_code overload reports a failure without throwing. A link to /usr/bin/tallorn gives
    // /usr/bin/tallorn-section.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return "tallorn-section";
    }
    return (self.parent_path() / "tallorn-section").string();
}

void SectionCommand::addTo(CLI::App& app, int& status) {
    CLI::App* command = app.add_subcommand(
        "section", "Sections beyond the survey: cut from a terrain model, extend a survey over "
                   "its floodplains, import from a 1-D model's geometry (tallorn section "
                   "--help)");
    // Every argument after `section` goes to tallorn-section, --help included.
    command->prefix_command();
    command->set_help_flag();
    command->allow_extras();
    command->callback([this, command, &status] {
        arguments = command->remaining();
        status = execute();
    });
}

int SectionCommand::execute() const {
    const std::string program = sectionProgram();
    std::vector<std::string> words{"tallorn section"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Holds pointers into the strings of `words`, which must not change or grow before execv. The
    // list has to end with a null pointer.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // Text still in the stream's buffer would be lost when execv replaces the process.
    std::cout.flush();
    ::execv(program.c_str(), argv.data());
    std::cerr << "tallorn section: cannot run " << program << ": " << std::strerror(errno)
              << " (it is built with GDAL, Debian libgdal-dev)\n";
    return exitRefused;
}

} // namespace tallorn::cli
