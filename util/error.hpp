#pragma once

#include <stdexcept>
#include <string>

namespace tallorn {

// What kind of failure ended an operation of the core. The programs choose their exit status
// and what they print by it; the message says the rest.
enum class FailureKind {
    cannotOpen,       // an input file cannot be opened
    rejectedInput,    // an input was read and refused: its message names file, line and value
    outOfRatingCurve, // a discharge lies outside the stage-discharge table
    cannotCreate,     // a result file cannot be created
    cannotWrite,      // a result file cannot be written
};

// The one error type of the core. The core never prints and never ends the process: it throws
// this and leaves the files it wrote as they stand (every line is flushed as written).
class Failure : public std::runtime_error {
public:
    Failure(FailureKind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind), message_(message) {}

    FailureKind kind() const { return kind_; }
    // The whole message; what() stops at a NUL byte that a quoted token of a binary file may
    // hold.
    const std::string& message() const { return message_; }

private:
    FailureKind kind_;
    std::string message_;
};

} // namespace tallorn
