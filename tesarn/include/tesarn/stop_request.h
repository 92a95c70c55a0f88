// tesarn: a stop that the program asks for from outside the run, such as a spooler cancelling
// the job with SIGTERM.
//
// A signal handler only raises the request. The reader looks at it whenever it needs more input
// and while it waits for a read-ahead thread, the program's own row loops between rows; each
// ends the run through pm_stopped, as a failure, so that a program that has begun a job still
// closes it properly on the way out.
#pragma once

#include <string_view>

namespace tesarn {

// Asks every run of the process to stop. Safe to call from a signal handler.
void pm_request_stop() noexcept;
// Whether a stop has been asked for.
bool pm_stop_requested() noexcept;
// Ends the run with "<program>: <file>: stopped: the job was cancelled" and the failure status.
[[noreturn]] void pm_stopped(std::string_view file);

}  // namespace tesarn
