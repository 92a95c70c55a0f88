// No lock of PAPPL's waits for ever on a job's abort. PAPPL aborts a job whose document it could
// not take (a streamed raster job refused as busy among them) at the end of
// _papplJobCopyDocumentData: it holds the printer's and the job's locks for writing while it
// waits for the system's lock, for writing too. Much other work holds the system's lock, for
// reading, while it waits for a printer's or a job's: a save of the state, the web pages that
// list the printers (and ask each for its state, which takes its lock for writing), Get-Printers,
// the main loop's cleaning of old jobs, the program's own timers, which the main loop runs under
// the system's lock. Where such work meets an abort, each waits for the other, and the server
// answers nobody again: in a soak test it stopped within a minute.
//
// Everywhere else a printer's lock is taken before the system's, and the system's lock is only
// read where a printer's is held (a job that starts or ends, an event). So the abort is made a
// moment of its own: PAPPL calls _papplClientFlushDocumentData, through the dynamic linker, just
// before it takes the three locks, and the program's definition there, where the thread copies a
// document, shuts a door (begin_job_abort) that lasts until _papplJobCopyDocumentData returns. Work
// that may hold the system's lock while it waits for another (PrinterWork: every client request,
// the cleaning of old jobs, the program's timers) waits at the door while an abort runs, and the
// abort waits for the work under way to end or to step aside (PrinterWorkAside: while a request
// waits for its client's bytes or prints a streamed raster job, it holds no such lock). A timer,
// which the main loop runs under the system's lock, does not wait at the door: it tries again
// at its next tick.
// PAPPL 1.3.1, 1.4.9, 1.4.10 and 1.4.11 take the abort's locks in the same order; no release is
// known to mend it. Drop it once PAPPL aborts a job without holding a printer's lock while it
// waits for the system's.
#pragma once

#include <pappl/pappl.h>

namespace ppm2pcl::printer_app {

// Work that may hold the system's lock while it waits for a printer's or a job's, while it lives:
// it waits for an abort under way to end, and no abort runs until it ends or steps aside.
// Nothing where the PAPPL that the program runs on aborts without the fault.
class PrinterWork {
 public:
  PrinterWork();
  ~PrinterWork();
  PrinterWork(const PrinterWork&) = delete;
  PrinterWork& operator=(const PrinterWork&) = delete;

 private:
  bool counted_ = false;
};

// The same, for work that must not wait (a timer of the main loop): it runs only where no abort
// is under way (`running()`), and otherwise waits for its next turn.
class PrinterWorkIfFree {
 public:
  PrinterWorkIfFree();
  ~PrinterWorkIfFree();
  PrinterWorkIfFree(const PrinterWorkIfFree&) = delete;
  PrinterWorkIfFree& operator=(const PrinterWorkIfFree&) = delete;
  bool running() const { return running_; }

 private:
  bool running_ = false;
  bool counted_ = false;
};

// A stretch of this thread's PrinterWork that holds no lock of PAPPL's that an abort waits for
// (reading the client's bytes, printing a streamed job), during which an abort may run: the
// work steps aside while it lives, and waits for an abort under way at its end. Nothing on a
// thread without PrinterWork.
class PrinterWorkAside {
 public:
  PrinterWorkAside();
  ~PrinterWorkAside();
  PrinterWorkAside(const PrinterWorkAside&) = delete;
  PrinterWorkAside& operator=(const PrinterWorkAside&) = delete;

 private:
  bool entered_ = false;
};

// A document that PAPPL copies on this thread (_papplJobCopyDocumentData), while it lives: an
// abort that begins in it (begin_job_abort) lasts until it ends.
class DocumentCopy {
 public:
  DocumentCopy();
  ~DocumentCopy();
  DocumentCopy(const DocumentCopy&) = delete;
  DocumentCopy& operator=(const DocumentCopy&) = delete;
};

// PAPPL is about to abort the job whose document this thread copies, where it copies one: the
// door shuts, and the work under way ends or steps aside first.
void begin_job_abort();

// A timer's callback that runs as PrinterWorkIfFree: `unless_a_job_aborts<callback>`.
template <bool (*Callback)(pappl_system_t*, void*)>
bool unless_a_job_aborts(pappl_system_t* system, void* data) {
  const PrinterWorkIfFree work;
  return work.running() ? Callback(system, data) : true;
}

}  // namespace ppm2pcl::printer_app
