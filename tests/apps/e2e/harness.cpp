/*
 * Copies an input set into a temporary directory, runs a program there in a child process and
 * brings back its exit state, its output and its result files as plain values. runInputSet drives
 * the whole path: copyInputSet fills the directory, runProgram forks and waits, and readResults
 * collects the files before the directory's destructor deletes them. The text and number functions
 * below then take apart what was read and compare printed numbers with reference values. Trouble
 * in the harness itself shows up as a googletest failure, except that a temporary directory that
 * cannot be made throws.
 */
#include "tests/apps/e2e/harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace tallorn::e2e {

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty one; look checks the
// kind first, so its callers can tell a missing file from an empty one.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Gives back the owner's permissions on every directory below `path`, so that it can be removed.
void restorePermissions(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to a directory ends the recursion here and
    // nothing outside the tree has its permissions changed.
    if (!fs::is_directory(fs::symlink_status(path, ec))) {
        return;
    }
    // Must come before the listing: a directory without read and search permission cannot be
    // walked, and its entries cannot be removed without write permission.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (const auto& entry : fs::directory_iterator(path, ec)) {
        restorePermissions(entry.path());
    }
}

} // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tallorn-e2e-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy of
    // the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        // Without a directory of its own a run must not start anywhere else.
        throw std::runtime_error("mkdtemp failed for " + pattern + ": " + std::strerror(errno));
    }
    path_ = buffer.data();
}

TempDir::~TempDir() {
    if (path_.empty()) {
        return;
    }
    restorePermissions(path_);
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::ostream& operator<<(std::ostream& out, const Found& found) {
    switch (found.kind) {
    case Found::absent:
        return out << "(no file)";
    case Found::directory:
        return out << "(a directory)";
    case Found::other:
        return out << "(neither file nor directory)";
    case Found::file:
        break;
    }
    // Keeps failure messages short: 400 bytes are still shown whole, from 401 on only the size and
    // the first 400.
    if (found.content.size() > 400) {
        return out << "file of " << found.content.size() << " bytes beginning \""
                   << found.content.substr(0, 400) << "\"";
    }
    return out << "file \"" << found.content << "\"";
}

Found look(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    Found found;
    // Any error in the status query counts as absent too. The query follows links, so a link whose
    // target is gone is absent as well.
    if (ec || !fs::exists(status)) {
        return found;
    }
    if (fs::is_directory(status)) {
        found.kind = Found::directory;
        return found;
    }
    if (!fs::is_regular_file(status)) {
        found.kind = Found::other;
        return found;
    }
    found.kind = Found::file;
    found.content = readWhole(path);
    return found;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing flushes the buffer, so a write that fails only at that point is still seen by the
    // check below.
    out.close();
    ASSERT_TRUE(out) << "cannot write " << path;
}

void copyInputSet(const std::string& from, const std::string& to) {
    std::error_code ec;
    int copied = 0;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        if (entry.is_regular_file()) {
            fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(),
                          fs::copy_options::overwrite_existing, ec);
            ASSERT_FALSE(ec) << "cannot copy " << entry.path() << ": " << ec.message();
            ++copied;
        }
    }
    // When the listing cannot be opened the loop body never runs and ec still holds that error;
    // after successful copies it is clear.
    ASSERT_FALSE(ec) << "cannot list " << from << ": " << ec.message();
    ASSERT_GT(copied, 0) << "no input files in " << from;
}

std::vector<std::string> inputSets(const std::string& directory) {
    std::vector<std::string> sets;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
        if (entry.is_directory()) {
            sets.push_back(entry.path().string());
        }
    }
    // Directory iteration has no specified order; sorting keeps the list the same between runs. A
    // directory that cannot be opened gives an empty list.
    std::sort(sets.begin(), sets.end());
    return sets;
}

// A result that never received a wait status, as after a failed fork, prints as "ended by signal
// 0".
std::ostream& operator<<(std::ostream& out, const RunResult& run) {
    if (run.timedOut) {
        out << "timed out and killed; ";
    }
    if (run.exited) {
        out << "exit status " << run.exitStatus;
    } else {
        out << "ended by signal " << run.signal;
    }
    return out << "; stdout \"" << run.out << "\"; stderr \"" << run.err << "\"";
}

RunResult runProgram(const std::string& program, const std::string& directory, Stdin input,
                     std::chrono::seconds timeout, const std::vector<std::string>& arguments) {
    RunResult result;
    TempDir capture; // kept apart from the working directory, which holds only the run's files
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");
    // Built before the fork because allocating memory in the child is not safe if the parent has
    // other threads. The pointers borrow from program and arguments, which outlive the call.
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        // Child: only system calls from here to execv.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The capture files are opened before chdir, so their paths resolve from the parent's
        // directory, whereas a relative program path is resolved from the new one.
        if (out < 0 || err < 0 || chdir(directory.c_str()) != 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            // _exit skips destructors and exit handlers; the child must not flush the parent's
            // copied buffers.
            _exit(126);
        }
        close(out);
        close(err);
        if (input == Stdin::devNull) {
            const int in = open("/dev/null", O_RDONLY);
            if (in < 0 || dup2(in, 0) < 0) {
                _exit(126);
            }
            close(in);
        } else {
            // With descriptor 0 closed a read fails, while /dev/null gives an immediate end of
            // file.
            close(0);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child runs, so the loop can watch the deadline between
        // polls.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            ADD_FAILURE() << "waitpid failed: " << std::strerror(errno);
            return result;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child and fills status. A child that ended by itself just before
            // the kill can therefore have both timedOut and exited set.
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.out = readWhole(outPath);
    result.err = readWhole(errPath);
    // These are the child branch's own codes, 126 for failed setup and 127 for failed execv; a
    // program that exits with either is reported the same way.
    if (result.exited && (result.exitStatus == 126 || result.exitStatus == 127)) {
        ADD_FAILURE() << "could not start " << program << " in " << directory;
    }
    return result;
}

std::array<Found, 3> readResults(const std::string& directory) {
    std::array<Found, 3> found;
    for (std::size_t i = 0; i < resultNames.size(); ++i) {
        found[i] = look(directory + "/" + resultNames[i]);
    }
    return found;
}

Outcome runInputSet(const std::string& inputSet, const std::string& program, Stdin input) {
    TempDir dir;
    copyInputSet(inputSet, dir.path());
    Outcome outcome;
    outcome.result = runProgram(program, dir.path(), input);
    outcome.files = readResults(dir.path());
    return outcome;
}

// "a\n\nb" gives "a", "" and "b"; "a\n" gives one line and an empty text none.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Gives one field more than there are separators, so empty fields keep their column: an empty line
// is one empty field, and a trailing separator adds an empty last one.
std::vector<std::string> splitFields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            return fields;
        }
        start = end + 1;
    }
}

double toNumber(const std::string& field) {
    std::istringstream in(field);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    // The peek demands that nothing follows the number: "1.5x" and "1.5 " fail, though leading
    // blanks are skipped.
    EXPECT_TRUE(!in.fail() && in.peek() == std::char_traits<char>::eof())
        << "\"" << field << "\" is not a number";
    return value;
}

double sixDigitRounding(double value) {
    if (value == 0.0 || !std::isfinite(value)) {
        return 0.0;
    }
    // For 1234.5678 the exponent is 3, so the sixth digit counts hundredths and the result is 0.5
    // * 10^-2 = 0.005. Zero is handled above because it has no logarithm.
    const double exponent = std::floor(std::log10(std::fabs(value)));
    return 0.5 * std::pow(10.0, exponent - 5.0);
}

::testing::AssertionResult printedAs(const std::string& printed, double reference,
                                     double uncertainty) {
    const double value = toNumber(printed);
    // The print rounds to half a unit of the sixth digit; 1e-12 relative covers the rounding
    // of the reference's own arithmetic, which sums in another order than the program.
    const double allowed =
        sixDigitRounding(reference) * (1 + 1e-9) + uncertainty + 1e-12 * std::fabs(reference);
    // With reference 1234.5678 and no uncertainty, "1234.57" is off by 0.0022 and passes,
    // "1234.56" is off by 0.0078 and fails. A NaN reference makes the comparison false and so
    // fails.
    if (std::fabs(value - reference) <= allowed) {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream ref;
    // Seventeen significant digits identify a double exactly, so the message shows differences
    // that six would hide.
    ref.precision(17);
    ref << reference;
    return ::testing::AssertionFailure() << "printed " << printed << ", reference " << ref.str()
                                         << ", allowed difference " << allowed;
}

} // namespace tallorn::e2e
