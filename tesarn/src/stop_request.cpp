#include "tesarn/stop_request.h"

#include <atomic>

#include "tesarn/exit_request.h"

namespace tesarn {

namespace {

// Lock-free, so that a signal handler may set it.
std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The check of the run on this thread, if any.
thread_local bool (*thread_check)(void*) = nullptr;
thread_local void* thread_check_data = nullptr;

}  // namespace

void pm_request_stop() noexcept {
  stop_requested.store(true, std::memory_order_relaxed);
}

bool pm_stop_requested() noexcept {
  return stop_requested.load(std::memory_order_relaxed) ||
         (thread_check != nullptr && thread_check(thread_check_data));
}

stop_check::stop_check(bool (*stopped)(void* data), void* data) noexcept
    : previous_(thread_check), previous_data_(thread_check_data) {
  thread_check = stopped;
  thread_check_data = data;
}

stop_check::~stop_check() {
  thread_check = previous_;
  thread_check_data = previous_data_;
}

void pm_stopped(std::string_view file) {
  pm_error(file, "stopped: the job was cancelled");
}

}  // namespace tesarn
