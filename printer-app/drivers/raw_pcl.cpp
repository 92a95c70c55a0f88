/*
 * Keeps one atomic flag for the whole process, which threads may set and read concurrently.
 */
#include "drivers/raw_pcl.h"

#include <atomic>

namespace ppm2pcl::printer_app {

namespace {

std::atomic<bool> allowed_now{false};

}  // namespace

void set_raw_pcl_allowed(bool allowed) {
  allowed_now = allowed;
}

bool raw_pcl_allowed() {
  return allowed_now;
}

}  // namespace ppm2pcl::printer_app
