#include "server/state_file.h"

#include <atomic>
#include <cstdio>

#include "pappl_fixes/job_abort_deadlock.h"

namespace ppm2pcl::printer_app {

namespace {

struct StateFile {
  std::string path;
  std::atomic<bool> unsaved{false};
};

void save(pappl_system_t* system, StateFile& state) {
  state.unsaved = false;
  const std::string written = state.path + ".new";
  std::remove(written.c_str());
  if (!papplSystemSaveState(system, written.c_str()) ||
      std::rename(written.c_str(), state.path.c_str()) != 0) {
    std::remove(written.c_str());
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot save the printers to \"%s\".",
             state.path.c_str());
  }
}

// PAPPL's save callback, called by the main loop after each change, without the system's lock:
// the change is saved by the timer. At shutdown it is saved at once.
bool save_later(pappl_system_t* system, void* data) {
  StateFile& state = *static_cast<StateFile*>(data);
  if (papplSystemIsShutdown(system)) {
    const PrinterWork work;
    save(system, state);
  } else {
    state.unsaved = true;
  }
  return true;
}

// Every second, under the main loop's hold of the system's lock: a change not yet saved is saved
// now, unless a job's abort is under way. The timer also wakes the main loop, whose shutdown
// would otherwise wait in poll for a timeout of its own.
bool save_unsaved(pappl_system_t* system, void* data) {
  StateFile& state = *static_cast<StateFile*>(data);
  if (state.unsaved) {
    save(system, state);
  }
  return true;
}

}  // namespace

void keep_state(pappl_system_t* system, const std::string& path) {
  // The system lives until the process ends.
  static StateFile state;
  state.path = path;
  papplSystemLoadState(system, state.path.c_str());
  papplSystemSetSaveCallback(system, save_later, &state);
  papplSystemAddTimerCallback(system, 0, 1, unless_a_job_aborts<save_unsaved>, &state);
}

}  // namespace ppm2pcl::printer_app
