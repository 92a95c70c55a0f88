#include "pappl_fixes/state_saving_deadlock.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "drivers/printer_turn.h"
#include "pappl_fixes/fix_table.h"

namespace ppm2pcl::printer_app {

namespace {

struct StateFile {
  std::string path;
  std::atomic<bool> unsaved{false};
};

// The work under way that a save must not meet, and whether a save is under way. A save marks
// itself and then looks for work; work counts itself and then looks for a save: of the two that
// meet, at least one sees the other (the atomics' single order), so a save and work never run
// at once.
std::atomic<int> work_under_way{0};
std::atomic<bool> saving{false};
std::mutex save_end_mutex;
std::condition_variable save_end;

// How long the save at shutdown waits for the work under way to end, at most.
constexpr auto shutdown_wait = std::chrono::seconds(10);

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

// Saves where no work that could meet the save is under way; false, with nothing saved, where
// some is.
bool save_alone(pappl_system_t* system, StateFile& state) {
  if (!fault_present(PapplFault::state_saving_deadlock)) {
    save(system, state);
    return true;
  }
  saving.store(true);
  const bool alone = work_under_way.load() == 0 && !any_job_printing();
  if (alone) {
    save(system, state);
  }
  {
    const std::lock_guard<std::mutex> lock(save_end_mutex);
    saving.store(false);
  }
  save_end.notify_all();
  return alone;
}

// PAPPL's save callback, called by the main loop after each change, without the system's lock:
// the change is saved by the timer, within a second, once no work is under way. A job's end is
// a change, and under load a save after each would hold up work that starts meanwhile (a job
// that PAPPL has just started is not yet its printer's, and waiting then lets a streamed job in
// that PAPPL starts twice). At shutdown the save waits a while for the work under way.
bool save_or_defer(pappl_system_t* system, void* data) {
  StateFile& state = *static_cast<StateFile*>(data);
  if (!papplSystemIsShutdown(system)) {
    state.unsaved = true;
    return true;
  }
  const auto until = std::chrono::steady_clock::now() + shutdown_wait;
  while (!save_alone(system, state)) {
    if (std::chrono::steady_clock::now() >= until) {
      papplLog(system, PAPPL_LOGLEVEL_ERROR,
               "The printers were not saved to \"%s\": requests were still under way.",
               state.path.c_str());
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Every second: a change deferred while work was under way is saved once none is. The timer
// also wakes the main loop, whose shutdown would otherwise wait in poll for a timeout of its own.
bool save_deferred(pappl_system_t* system, void* data) {
  StateFile& state = *static_cast<StateFile*>(data);
  if (state.unsaved) {
    state.unsaved = !save_alone(system, state);
  }
  return true;
}

}  // namespace

PrinterWork::PrinterWork() : counted_(fault_present(PapplFault::state_saving_deadlock)) {
  if (!counted_) {
    return;
  }
  work_under_way.fetch_add(1);
  if (saving.load()) {
    // The save looked before this work counted itself, or will see it and not save: either way
    // it ends soon, and holds nothing that this work holds.
    std::unique_lock<std::mutex> lock(save_end_mutex);
    save_end.wait(lock, [] { return !saving.load(); });
  }
}

PrinterWork::~PrinterWork() {
  if (counted_) {
    work_under_way.fetch_sub(1);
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

// A job's processing, on a thread of its own from its start to its end: it takes its printer's
// lock and then the system's as it starts and as it ends.
extern "C" void* _papplJobProcess(pappl_job_t* job) {
  using Process = void* (*)(pappl_job_t*);
  static const auto pappls = reinterpret_cast<Process>(dlsym(RTLD_NEXT, "_papplJobProcess"));
  if (pappls == nullptr) {
    return nullptr;
  }
  const ppm2pcl::printer_app::PrinterWork work;
  return pappls(job);
}
