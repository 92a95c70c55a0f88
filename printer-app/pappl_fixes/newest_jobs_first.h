// A printer prints its jobs in the order they came. PAPPL keeps a printer's active jobs newest
// first (compare_active_jobs) and starts the first pending one of that list whenever the printer
// is free, so under steady load an early job waits while every later one prints: 504 s and 438
// later jobs in one run. PAPPL makes the list in papplPrinterCreate with libcups's cupsArrayNew3,
// through the dynamic linker, right after the list of all the printer's jobs (the one whose
// entries it frees with _papplJobDelete). While the program's papplPrinterCreate runs PAPPL's
// (OldestJobsFirst), the program's cupsArrayNew3 gives that next list PAPPL's order reversed:
// pending jobs start oldest first, and Get-Jobs lists the jobs not completed in the order they
// will print.
// PAPPL 1.3.1, 1.4.9, 1.4.10 and 1.4.11 have the fault; no release mends it yet. Drop it once
// PAPPL starts a printer's oldest pending job.
#pragma once

namespace ppm2pcl::printer_app {

// While it lives, the list of active jobs that PAPPL makes on this thread is oldest first.
class OldestJobsFirst {
 public:
  OldestJobsFirst();
  ~OldestJobsFirst();
  OldestJobsFirst(const OldestJobsFirst&) = delete;
  OldestJobsFirst& operator=(const OldestJobsFirst&) = delete;
};

}  // namespace ppm2pcl::printer_app
