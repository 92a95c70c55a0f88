#include "tesarn/stop_request.h"

#include <atomic>

#include "tesarn/exit_request.h"

namespace tesarn {

namespace {

// Lock-free, so that a signal handler may set it.
std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void pm_request_stop() noexcept {
  stop_requested.store(true, std::memory_order_relaxed);
}

bool pm_stop_requested() noexcept {
  return stop_requested.load(std::memory_order_relaxed);
}

void pm_stopped(std::string_view file) {
  pm_error(file, "stopped: the job was cancelled");
}

}  // namespace tesarn
