// The stand-ins of job_abort_deadlock.h: _papplClientFlushDocumentData, which PAPPL calls just
// before it takes the locks of a job's abort; papplSystemCleanJobs, with which the main loop
// cleans out old jobs, holding the system's lock while it takes each printer's; and libcups's
// httpReadRequest and httpUpdate, with which a client thread waits for a request's line and
// header, holding none of PAPPL's locks, so that a client that sends them slowly holds no abort
// up.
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

extern "C" http_state_t httpReadRequest(http_t* http, char* resource, size_t length) {
  using read_function = http_state_t (*)(http_t*, char*, size_t);
  static const auto libcups = reinterpret_cast<read_function>(dlsym(RTLD_NEXT, "httpReadRequest"));
  if (libcups == nullptr) {
    return HTTP_STATE_ERROR;
  }
  const ppm2pcl::printer_app::PrinterWorkAside aside;
  return libcups(http, resource, length);
}

extern "C" http_status_t httpUpdate(http_t* http) {
  using update_function = http_status_t (*)(http_t*);
  static const auto libcups = reinterpret_cast<update_function>(dlsym(RTLD_NEXT, "httpUpdate"));
  if (libcups == nullptr) {
    return HTTP_STATUS_ERROR;
  }
  const ppm2pcl::printer_app::PrinterWorkAside aside;
  return libcups(http);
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
