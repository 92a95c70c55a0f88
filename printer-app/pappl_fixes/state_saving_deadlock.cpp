#include "pappl_fixes/state_saving_deadlock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "pappl_fixes/fix_table.h"

namespace ppm2pcl::printer_app {

namespace {

struct StateFile {
  std::string path;
  std::atomic<bool> unsaved{false};
};

// The work counted now, and whether a save has shut the door on work. A save marks itself and
// then looks at the count; work counts itself and then looks for a save, and steps back out if
// one is under way: of the two that meet, at least one sees the other (the atomics' single
// order), so a save never runs while work is counted.
std::atomic<int> work_under_way{0};
std::atomic<bool> saving{false};
std::mutex door_mutex;
std::condition_variable door_opened;
std::condition_variable work_stepped_out;

// This thread's PrinterWork objects, and its asides.
thread_local int works_here = 0;
thread_local int asides_here = 0;

// How long a save waits for the work under way to step aside before it gives up until the next
// tick, and how long the save at shutdown keeps trying.
constexpr auto save_wait = std::chrono::milliseconds(50);
constexpr auto shutdown_wait = std::chrono::seconds(10);

void count_out() {
  if (work_under_way.fetch_sub(1) == 1 && saving.load()) {
    const std::lock_guard<std::mutex> lock(door_mutex);
    work_stepped_out.notify_all();
  }
}

void count_in() {
  for (;;) {
    work_under_way.fetch_add(1);
    if (!saving.load()) {
      return;
    }
    // A save is under way, or waits for the work under way: out again, and in after it.
    count_out();
    std::unique_lock<std::mutex> lock(door_mutex);
    door_opened.wait(lock, [] { return !saving.load(); });
  }
}

void save(pappl_system_t* system, StateFile& state) {
  state.unsaved = false;
  // Written beside the state file and renamed over it, so that the state file is whole at every
  // moment, for a reader and after a crash alike.
  const std::string written = state.path + ".new";
  std::remove(written.c_str());
  if (!papplSystemSaveState(system, written.c_str()) ||
      std::rename(written.c_str(), state.path.c_str()) != 0) {
    std::remove(written.c_str());
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot save the printers to \"%s\".",
             state.path.c_str());
  }
}

// Saves once no work is counted, waiting `patience` at most for that; false, with nothing saved,
// where work stayed.
bool save_alone(pappl_system_t* system, StateFile& state, std::chrono::milliseconds patience) {
  if (!fault_present(PapplFault::state_saving_deadlock)) {
    save(system, state);
    return true;
  }
  bool alone = false;
  {
    std::unique_lock<std::mutex> lock(door_mutex);
    saving.store(true);
    alone = work_stepped_out.wait_for(lock, patience, [] { return work_under_way.load() == 0; });
  }
  if (alone) {
    save(system, state);
  }
  {
    const std::lock_guard<std::mutex> lock(door_mutex);
    saving.store(false);
  }
  door_opened.notify_all();
  return alone;
}

// PAPPL's save callback, called by the main loop after each change, without the system's lock:
// the change is saved by the timer, so that a burst of changes makes one save. At shutdown the
// save keeps trying a while.
bool save_or_defer(pappl_system_t* system, void* data) {
  StateFile& state = *static_cast<StateFile*>(data);
  if (!papplSystemIsShutdown(system)) {
    state.unsaved = true;
    return true;
  }
  const auto until = std::chrono::steady_clock::now() + shutdown_wait;
  while (!save_alone(system, state, save_wait)) {
    if (std::chrono::steady_clock::now() >= until) {
      papplLog(system, PAPPL_LOGLEVEL_ERROR,
               "The printers were not saved to \"%s\": requests were still under way.",
               state.path.c_str());
      return true;
    }
  }
  return true;
}

// Every second: a change not yet saved is saved now, if the work under way steps aside soon
// enough. The timer also wakes the main loop, whose shutdown would otherwise wait in poll for a
// timeout of its own.
bool save_deferred(pappl_system_t* system, void* data) {
  StateFile& state = *static_cast<StateFile*>(data);
  if (state.unsaved) {
    state.unsaved = !save_alone(system, state, save_wait);
  }
  return true;
}

}  // namespace

PrinterWork::PrinterWork() : counted_(fault_present(PapplFault::state_saving_deadlock)) {
  if (!counted_) {
    return;
  }
  // Work within work (a request that PAPPL hands on) is counted once.
  if (works_here++ == 0) {
    count_in();
  }
}

PrinterWork::~PrinterWork() {
  if (counted_ && --works_here == 0) {
    count_out();
  }
}

PrinterWorkAside::PrinterWorkAside() : entered_(works_here > 0) {
  // Only the outermost aside of the thread steps out.
  if (entered_ && asides_here++ == 0) {
    count_out();
  }
}

PrinterWorkAside::~PrinterWorkAside() {
  if (entered_ && --asides_here == 0) {
    count_in();
  }
}

void keep_state(pappl_system_t* system, const std::string& path) {
  // The system lives until the process ends.
  static StateFile state;
  state.path = path;
  papplSystemLoadState(system, state.path.c_str());
  papplSystemSetSaveCallback(system, save_or_defer, &state);
  papplSystemAddTimerCallback(system, 0, 1, save_deferred, &state);
}

}  // namespace ppm2pcl::printer_app
