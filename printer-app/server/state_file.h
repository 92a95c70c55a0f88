// The printers and their settings are kept in the state file: loaded at the start, and saved
// after each change by a timer of the main loop, within a second or so, so that a burst of
// changes makes one save. Each save is written beside the state file and renamed over it, so
// that the file is whole at every moment, for a reader and after a crash alike. A save holds the
// system's lock while it reads each printer's, so it runs as the work of job_abort_deadlock.h.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace ppm2pcl::printer_app {

// Loads the state of `path`, where there is one, and keeps the system's state there.
void keep_state(pappl_system_t* system, const std::string& path);

}  // namespace ppm2pcl::printer_app
