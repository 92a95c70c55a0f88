// The stand-ins of job_abort_deadlock.h: _papplClientFlushDocumentData, which PAPPL calls just
// before it takes the locks of a job's abort, and papplSystemCleanJobs, with which the main loop
// cleans out old jobs, holding the system's lock while it takes each printer's.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include "pappl_fixes/job_abort_deadlock.h"

extern "C" void _papplClientFlushDocumentData(pappl_client_t* client) {
  using flush_function = void (*)(pappl_client_t*);
  static const auto pappls =
      reinterpret_cast<flush_function>(dlsym(RTLD_NEXT, "_papplClientFlushDocumentData"));
  if (pappls == nullptr) {
    return;
  }
  // The client's bytes are read first: an abort's moment holds nothing up for them.
  pappls(client);
  ppm2pcl::printer_app::begin_job_abort();
}

extern "C" void papplSystemCleanJobs(pappl_system_t* system) {
  using clean_function = void (*)(pappl_system_t*);
  static const auto pappls =
      reinterpret_cast<clean_function>(dlsym(RTLD_NEXT, "papplSystemCleanJobs"));
  if (pappls == nullptr) {
    return;
  }
  const ppm2pcl::printer_app::PrinterWork work;
  pappls(system);
}
