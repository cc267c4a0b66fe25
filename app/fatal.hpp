#pragma once

#include <string>

namespace tallorn {

// Ends the run after a fatal condition: prints the message on standard output, followed by a
// line end and a flush, and ends the process with exit status 1 without unwinding the run's
// objects. Every line of the result files is flushed as it is written, so what was written
// before stays complete on disk.
[[noreturn]] void endRun(const std::string& message);

} // namespace tallorn
