// The printers and their settings are kept in the state file, saved only at a moment when no
// request is at a point where it could meet the save.
//
// PAPPL saves its state holding the system's lock for reading while it waits for each printer's
// and each job's. A client request may hold its printer's and its job's lock for writing while it
// waits for the system's, for writing too: _papplJobCopyDocumentData does so as it aborts a job
// whose document it could not take, a streamed raster job refused as busy among them. Where a
// save meets that abort, each waits for the other for ever, and the server answers nobody again.
// Other work shares the system's lock with a save (a job that starts or ends takes it for reading
// only), and a printer's lock is taken before the system's everywhere else.
//
// So a request counts itself (PrinterWork, held by the stand-ins of IPP requests) except while it
// waits for its client's bytes or prints a streamed raster job (PrinterWorkAside), where it holds
// no lock that a save waits for. A save shuts the door on work for a moment, waits a little for the
// work under way to step aside, and saves only once none is counted; work that comes to the door
// meanwhile waits for the save, which never waits for it. A change is saved by a timer of the main
// loop, within a second or so.
// PAPPL 1.3.1, 1.4.9, 1.4.10 and 1.4.11 have the fault (the abort takes the three locks in the
// same order in each); no release is known to mend it. Drop it once PAPPL aborts a job without
// holding a printer's lock while it waits for the system's.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace ppm2pcl::printer_app {

// Loads the state of `path`, where there is one, and keeps the system's state there.
void keep_state(pappl_system_t* system, const std::string& path);

// A request of a client, which may hold a printer's lock while it waits for the system's, while
// it lives: it waits for a save under way to end, and no save runs until it ends or steps aside.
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

// A stretch of this thread's work that holds none of PAPPL's locks for writing, and takes the
// system's for reading at most (reading the client's bytes, printing a streamed job), during which
// a save may run: the thread's PrinterWork steps aside while it lives, and waits for a save under
// way at its end. Nothing on a thread without PrinterWork.
class PrinterWorkAside {
 public:
  PrinterWorkAside();
  ~PrinterWorkAside();
  PrinterWorkAside(const PrinterWorkAside&) = delete;
  PrinterWorkAside& operator=(const PrinterWorkAside&) = delete;

 private:
  bool entered_ = false;
};

}  // namespace ppm2pcl::printer_app
