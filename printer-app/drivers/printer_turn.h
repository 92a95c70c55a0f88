// One job at a time writes to a printer. PAPPL 1.3.1 can let a job that a client streams (PWG or
// Apple raster) start while another job of the same printer still writes to the printer's
// device, and the two jobs' bytes then mix in one connection; under load it can also start one
// job twice, on two threads at once. Every job of the application holds its printer's turn from
// its first byte to its last. A job that had its turn already prints nothing more: it has been
// printed, and the printer's connection that it had has been closed. Nor does a job whose cancel
// came before PAPPL started it (cancelled_jobs.h): it is cancelled again as it takes its turn.
// PAPPL 1.3.1 has the fault, and the turn is kept on 1.4.9, where nothing shows that it is
// mended. Drop it once PAPPL runs one job of a printer at a time.
#pragma once

#include <pappl/pappl.h>

#include <mutex>

namespace ppm2pcl::printer_app {

class PrinterTurn {
 public:
  PrinterTurn() = default;
  // Waits until no other job writes to the printer of `job`, and holds it while it lives.
  explicit PrinterTurn(pappl_job_t* job);
  PrinterTurn(PrinterTurn&& other) noexcept;
  PrinterTurn& operator=(PrinterTurn&& other) noexcept;
  ~PrinterTurn();

  // Whether the job prints nothing: it had a turn before this one, or its cancel came before it
  // started (the job's log says which).
  bool prints_nothing() const { return prints_nothing_; }

 private:
  void release() noexcept;

  bool prints_nothing_ = false;
  std::unique_lock<std::mutex> lock_;
};

}  // namespace ppm2pcl::printer_app
