// The printers and their settings are kept in the state file, saved only while no work of
// PAPPL's is under way that could meet the save.
//
// PAPPL 1.3.1 saves its state holding the system's lock while it waits for each printer's. Work
// of other threads holds a printer's lock (and a job's) while it waits for the system's: a
// client thread that refuses a streamed raster job as busy, or that aborts a job whose document
// it could not take; a job that ends, or that PAPPL has just started. Where a save meets such
// work, each waits for the other for ever, and the server answers nobody again. So the state is
// saved only while no client request and no job's processing is under way (PrinterWork, which
// the stand-ins of IPP requests and the stand-in of _papplJobProcess hold), and no such work
// starts while a save is under way: it waits for the save, which never waits for it. A change
// made while work is under way is saved a moment after, by a timer of the main loop.
// PAPPL 1.3.1 has the fault, and the program keeps the mend on 1.4.9, whose locking is the same
// here; no release is known to mend it. Drop it once PAPPL saves without holding both locks.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace ppm2pcl::printer_app {

// Loads the state of `path`, where there is one, and keeps the system's state there.
void keep_state(pappl_system_t* system, const std::string& path);

// Work of PAPPL's that may hold a printer's or a job's lock while it waits for the system's,
// while it lives: it waits for a save under way to end, and no save starts until it ends.
// Nothing where the PAPPL that the program runs on saves without the fault.
class PrinterWork {
 public:
  PrinterWork();
  ~PrinterWork();
  PrinterWork(const PrinterWork&) = delete;
  PrinterWork& operator=(const PrinterWork&) = delete;

 private:
  bool counted_ = false;
};

}  // namespace ppm2pcl::printer_app
