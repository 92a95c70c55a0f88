#include "drivers/cancelled_jobs.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

namespace ppm2pcl::printer_app {

namespace {

using JobKey = std::pair<int, int>;  // printer id, job id

// The noted cancels, oldest first; a job that is cancelled while it waits and never started
// stays noted until this many later cancels have pushed it out.
constexpr std::size_t notes_kept = 1024;
std::mutex notes_mutex;
std::deque<JobKey> notes;

JobKey key_of(pappl_job_t* job) {
  return {papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)};
}

bool take(const JobKey& key) {
  const std::lock_guard lock(notes_mutex);
  const auto found = std::find(notes.begin(), notes.end(), key);
  if (found == notes.end()) {
    return false;
  }
  notes.erase(found);
  return true;
}

}  // namespace

void note_cancel(pappl_job_t* job) {
  if (job == nullptr || papplJobGetState(job) != IPP_JSTATE_PENDING) {
    return;
  }
  const JobKey key = key_of(job);
  const std::lock_guard lock(notes_mutex);
  if (std::find(notes.begin(), notes.end(), key) == notes.end()) {
    notes.push_back(key);
    if (notes.size() > notes_kept) {
      notes.pop_front();
    }
  }
}

void settle_cancel(pappl_job_t* job) {
  if (job != nullptr && papplJobGetState(job) != IPP_JSTATE_CANCELED) {
    take(key_of(job));
  }
}

bool cancelled_before_start(pappl_job_t* job) {
  return job != nullptr && take(key_of(job));
}

}  // namespace ppm2pcl::printer_app
