#include "pappl_fixes/state_saving_deadlock.h"

#include <atomic>
#include <cstdio>

#include "drivers/printer_turn.h"

namespace ppm2pcl::printer_app {

namespace {

struct StateFile {
  std::string path;
  std::atomic<bool> unsaved{false};
};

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

// PAPPL's save callback, called by the main loop after each change, without the system's lock.
// At shutdown no job is refused any more, so the state is saved at once.
bool save_or_defer(pappl_system_t* system, void* data) {
  StateFile& state = *static_cast<StateFile*>(data);
  if (any_job_printing() && !papplSystemIsShutdown(system)) {
    state.unsaved = true;
  } else {
    save(system, state);
  }
  return true;
}

// Every second: a change deferred while a job printed is saved once none does. The timer also
// wakes the main loop, whose shutdown would otherwise wait in poll for a timeout of its own.
bool save_deferred(pappl_system_t* system, void* data) {
  StateFile& state = *static_cast<StateFile*>(data);
  if (state.unsaved && !any_job_printing()) {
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
  papplSystemSetSaveCallback(system, save_or_defer, &state);
  papplSystemAddTimerCallback(system, 0, 1, save_deferred, &state);
}

}  // namespace ppm2pcl::printer_app
