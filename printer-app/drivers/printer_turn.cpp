#include "drivers/printer_turn.h"

#include <deque>
#include <map>
#include <set>
#include <utility>

#include "drivers/cancelled_jobs.h"

namespace ppm2pcl::printer_app {

namespace {

std::mutex table_lock;

std::mutex& lock_of(pappl_printer_t* printer) {
  static std::map<pappl_printer_t*, std::mutex> locks;
  const std::lock_guard guard(table_lock);
  return locks[printer];
}

// A job: its printer's id and its own, which counts within its printer.
using JobKey = std::pair<int, int>;

// Records that the job has had a turn; false where it had one before. The most recent jobs are
// kept, enough for any job that could still be started again.
bool first_turn(JobKey id) {
  constexpr std::size_t jobs_kept = 4096;
  static std::set<JobKey> ids;
  static std::deque<JobKey> order;
  const std::lock_guard guard(table_lock);
  if (!ids.insert(id).second) {
    return false;
  }
  order.push_back(id);
  if (order.size() > jobs_kept) {
    ids.erase(order.front());
    order.pop_front();
  }
  return true;
}

}  // namespace

PrinterTurn::PrinterTurn(pappl_job_t* job) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  lock_ = std::unique_lock(lock_of(printer));
  prints_nothing_ = !first_turn({papplPrinterGetID(printer), papplJobGetID(job)});
  if (prints_nothing_) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                "The job was started again after it had printed; it prints nothing more.");
  } else if (cancelled_before_start(job)) {
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The job was cancelled before it started.");
    papplJobCancel(job);
    prints_nothing_ = true;
  }
}

PrinterTurn::PrinterTurn(PrinterTurn&& other) noexcept
    : prints_nothing_(other.prints_nothing_), lock_(std::move(other.lock_)) {}

PrinterTurn& PrinterTurn::operator=(PrinterTurn&& other) noexcept {
  if (this != &other) {
    release();
    prints_nothing_ = other.prints_nothing_;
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
}

}  // namespace ppm2pcl::printer_app
