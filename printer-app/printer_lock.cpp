/*
 * Gives each printer a mutex and counts the turns taken on all of them. A turn is counted before
 * it waits for its mutex, so any_job_printing is also true for a job still queued; release undoes
 * both steps.
 */
#include "printer_lock.h"

#include <atomic>
#include <map>
#include <utility>

namespace ppm2pcl::printer_app {

namespace {

std::atomic<int> jobs_printing{0};

std::mutex& lock_of(pappl_printer_t* printer) {
  static std::mutex table_lock;
  // Map nodes do not move, so the returned reference stays valid after table_lock is let go and
  // other printers are added.
  static std::map<pappl_printer_t*, std::mutex> locks;
  const std::lock_guard guard(table_lock);
  return locks[printer];
}

}  // namespace

PrinterTurn::PrinterTurn(pappl_job_t* job) : counted_(true) {
  ++jobs_printing;
  lock_ = std::unique_lock(lock_of(papplJobGetPrinter(job)));
}

// The source gives up its count, so its destructor does not subtract the same job twice.
PrinterTurn::PrinterTurn(PrinterTurn&& other) noexcept
    : counted_(std::exchange(other.counted_, false)), lock_(std::move(other.lock_)) {}

PrinterTurn& PrinterTurn::operator=(PrinterTurn&& other) noexcept {
  if (this != &other) {
    // The turn already held must end first, or its count would be lost.
    release();
    counted_ = std::exchange(other.counted_, false);
    lock_ = std::move(other.lock_);
  }
  return *this;
}

PrinterTurn::~PrinterTurn() {
  release();
}

void PrinterTurn::release() noexcept {
  if (lock_.owns_lock()) {
    lock_.unlock();
  }
  if (counted_) {
    --jobs_printing;
    counted_ = false;
  }
}

bool any_job_printing() {
  return jobs_printing.load() > 0;
}

}  // namespace ppm2pcl::printer_app
