#include "pappl_fixes/job_abort_deadlock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "pappl_fixes/fix_table.h"

namespace ppm2pcl::printer_app {

namespace {

// The work counted now, and whether an abort has shut the door. An abort marks itself and then
// waits for the count to fall to 0; work counts itself and then looks for an abort, and steps
// back out if one is under way: of the two that meet, at least one sees the other (the atomics'
// single order), so an abort never runs while work is counted.
std::atomic<int> work_under_way{0};
std::atomic<bool> aborting{false};
std::mutex door_mutex;
std::condition_variable door_opened;
std::condition_variable work_stepped_out;
// One abort at a time holds the door.
std::mutex abort_turn;

// This thread's work (PrinterWork objects that count), the stretches in which it steps aside
// (asides and its own abort), and where it is in copying a document.
thread_local int works_here = 0;
thread_local int asides_here = 0;
thread_local int copies_here = 0;
thread_local bool aborting_here = false;
thread_local std::unique_lock<std::mutex> abort_turn_here;

void count_out() {
  if (work_under_way.fetch_sub(1) == 1 && aborting.load()) {
    const std::lock_guard<std::mutex> lock(door_mutex);
    work_stepped_out.notify_all();
  }
}

// Counts this thread's work in, waiting for an abort under way where `wait`; false, with nothing
// counted, where one is under way and it may not wait.
bool count_in(bool wait) {
  for (;;) {
    work_under_way.fetch_add(1);
    if (!aborting.load()) {
      return true;
    }
    count_out();
    if (!wait) {
      return false;
    }
    std::unique_lock<std::mutex> lock(door_mutex);
    door_opened.wait(lock, [] { return !aborting.load(); });
  }
}

// The thread's work steps aside, or back in (waiting for an abort under way).
void step_aside() {
  if (works_here > 0 && asides_here++ == 0) {
    count_out();
  }
}

void step_back() {
  if (works_here > 0 && --asides_here == 0) {
    count_in(true);
  }
}

void end_job_abort() {
  {
    const std::lock_guard<std::mutex> lock(door_mutex);
    aborting.store(false);
  }
  door_opened.notify_all();
  abort_turn_here.unlock();
  aborting_here = false;
  step_back();
}

}  // namespace

PrinterWork::PrinterWork() : counted_(fault_present(PapplFault::job_abort_deadlock)) {
  // Work within work (a request that PAPPL hands on) is counted once.
  if (counted_ && works_here++ == 0) {
    count_in(true);
  }
}

PrinterWork::~PrinterWork() {
  if (counted_ && --works_here == 0 && asides_here == 0) {
    count_out();
  }
}

PrinterWorkIfFree::PrinterWorkIfFree() {
  if (!fault_present(PapplFault::job_abort_deadlock) || works_here > 0) {
    running_ = true;
    return;
  }
  running_ = count_in(false);
  counted_ = running_;
  if (counted_) {
    ++works_here;
  }
}

PrinterWorkIfFree::~PrinterWorkIfFree() {
  if (counted_ && --works_here == 0 && asides_here == 0) {
    count_out();
  }
}

PrinterWorkAside::PrinterWorkAside() : entered_(works_here > 0) {
  if (entered_) {
    step_aside();
  }
}

PrinterWorkAside::~PrinterWorkAside() {
  if (entered_) {
    step_back();
  }
}

DocumentCopy::DocumentCopy() {
  ++copies_here;
}

DocumentCopy::~DocumentCopy() {
  if (--copies_here == 0 && aborting_here) {
    end_job_abort();
  }
}

void begin_job_abort() {
  if (copies_here == 0 || aborting_here || !fault_present(PapplFault::job_abort_deadlock)) {
    return;
  }
  // The thread holds none of PAPPL's locks yet: its own work steps aside, and it waits for its
  // turn and for the work under way.
  step_aside();
  abort_turn_here = std::unique_lock<std::mutex>(abort_turn);
  aborting_here = true;
  std::unique_lock<std::mutex> lock(door_mutex);
  aborting.store(true);
  work_stepped_out.wait(lock, [] { return work_under_way.load() == 0; });
}

}  // namespace ppm2pcl::printer_app
