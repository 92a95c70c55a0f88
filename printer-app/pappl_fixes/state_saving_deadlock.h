// The printers and their settings are kept in the state file, saved only while no job prints.
//
// PAPPL 1.3.1 saves its state holding the system's lock while it waits for each printer's. A
// client thread that refuses a streamed raster job as busy (another job prints) holds that
// printer's lock while it waits for the system's. Where the two meet, each waits for the other
// for ever, and the server answers nobody again. A refusal only happens while a job prints, so a
// change made then is saved a moment after the last job has ended, by a timer of the main loop.
// PAPPL 1.3.1 has the fault, and the program keeps the mend on 1.4.9, whose locking is the same
// here; no release is known to mend it. Drop it once PAPPL saves without holding both locks.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace ppm2pcl::printer_app {

// Loads the state of `path`, where there is one, and keeps the system's state there.
void keep_state(pappl_system_t* system, const std::string& path);

}  // namespace ppm2pcl::printer_app
