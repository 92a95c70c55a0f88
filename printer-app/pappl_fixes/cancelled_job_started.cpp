// A job whose Cancel-Job came before it started is not started (drivers/cancelled_jobs.h). PAPPL
// runs each job's processing on a thread of its own from _papplJobProcess, which it starts
// through the dynamic linker, so the program's definition stands in front of it, and returns at
// once for a job noted as cancelled before it started.
// PAPPL 1.3.1, 1.4.9, 1.4.10 and 1.4.11 have the fault; no release mends it yet.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include "drivers/cancelled_jobs.h"
#include "pappl_fixes/fix_table.h"

extern "C" void* _papplJobProcess(pappl_job_t* job) {
  using process_function = void* (*)(pappl_job_t*);
  static const auto pappls =
      reinterpret_cast<process_function>(dlsym(RTLD_NEXT, "_papplJobProcess"));
  if (pappls == nullptr) {
    return nullptr;
  }
  using namespace ppm2pcl::printer_app;
  if (fault_present(PapplFault::cancel_lost_at_start) && cancelled_before_start(job)) {
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The job was cancelled before it started.");
    return nullptr;
  }
  return pappls(job);
}
