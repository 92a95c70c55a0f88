#include "pappl_fixes/state_saving_deadlock.h"

#include <atomic>
#include <mutex>

#include "drivers/printer_turn.h"

namespace ppm2pcl::printer_app {

namespace {

// Held shared by each document copy, and for itself by a save.
std::shared_mutex copies;

struct StateFile {
  std::string path;
  std::atomic<bool> unsaved{false};
};

// Saves the state, unless a document is being copied in; at shutdown it waits for the copies.
void save(pappl_system_t* system, StateFile& state) {
  std::unique_lock<std::shared_mutex> saving(copies, std::defer_lock);
  if (papplSystemIsShutdown(system)) {
    saving.lock();
  } else if (!saving.try_lock()) {
    state.unsaved = true;
    return;
  }
  state.unsaved = false;
  if (!papplSystemSaveState(system, state.path.c_str())) {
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

DocumentCopyHold::DocumentCopyHold() : hold_(copies) {}

void keep_state(pappl_system_t* system, const std::string& path) {
  // The system lives until the process ends.
  static StateFile state;
  state.path = path;
  papplSystemLoadState(system, state.path.c_str());
  papplSystemSetSaveCallback(system, save_or_defer, &state);
  papplSystemAddTimerCallback(system, 0, 1, save_deferred, &state);
}

}  // namespace ppm2pcl::printer_app
