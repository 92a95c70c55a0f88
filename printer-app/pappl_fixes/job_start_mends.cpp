// PAPPL runs each job's processing on a thread of its own from _papplJobProcess, which it starts
// through the dynamic linker, so the program's definition stands in front of it, and returns at
// once, each check a part of its own, for a job that must not start there:
// - one whose Cancel-Job came before it started (../drivers/cancelled_jobs.h);
// - a streamed raster job, which its client's thread prints (streamed_job_started_twice.h).
// Each applies where the running PAPPL has its fault (fix_table.h).
#include <dlfcn.h>
#include <pappl/pappl.h>

#include "drivers/cancelled_jobs.h"
#include "pappl_fixes/fix_table.h"
#include "pappl_fixes/streamed_job_started_twice.h"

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
  if (fault_present(PapplFault::streamed_job_started_twice) && streamed_by_its_client(job)) {
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "The job's client prints it: it starts there.");
    return nullptr;
  }
  return pappls(job);
}
