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
// Whether a stop has been asked for, of the whole process or of the run on this thread.
bool pm_stop_requested() noexcept;

// While it lives, the run on this thread also stops where `stopped(data)` says so: a server that
// runs one job a thread asks whether that job was cancelled.
class stop_check {
 public:
  stop_check(bool (*stopped)(void* data), void* data) noexcept;
  ~stop_check();
  stop_check(const stop_check&) = delete;
  stop_check& operator=(const stop_check&) = delete;

 private:
  bool (*previous_)(void*);
  void* previous_data_;
};
// Ends the run with "<program>: <file>: stopped: the job was cancelled" and the failure status.
[[noreturn]] void pm_stopped(std::string_view file);

}  // namespace tesarn
