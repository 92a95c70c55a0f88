// PAPPL 1.3.1 writes every attribute of a request into its log at the debug level, values and
// all, before it looks at the request (1.4.9 does the same), and it keeps no document-password
// for a job: an encrypted PDF's password would be in the log. PAPPL hands each request that it
// has read to _papplClientProcessIPP through the dynamic linker, so the program's own definition
// stands in for PAPPL's: it takes the password out of the request first (document_passwords.h),
// and the IPP operations keep it for the job that the request makes or adds a document to. PAPPL
// removes a job's document with _papplJobRemoveFile, through the dynamic linker too, whether the
// job printed, failed, was cancelled or is deleted: the stand-in for it forgets the job's
// password with the document.
// PAPPL 1.3.1 and 1.4.9 have the fault; no release mends it yet. Drop it once PAPPL keeps
// document-password out of its log and hands it to the job.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include "documents/document_passwords.h"

extern "C" bool _papplClientProcessIPP(pappl_client_t* client) {
  using ProcessIPP = bool (*)(pappl_client_t*);
  static const auto pappls =
      reinterpret_cast<ProcessIPP>(dlsym(RTLD_NEXT, "_papplClientProcessIPP"));
  if (pappls == nullptr) {
    return false;
  }
  ppm2pcl::printer_app::hold_request_password(papplClientGetRequest(client));
  const bool processed = pappls(client);
  ppm2pcl::printer_app::drop_request_password();
  return processed;
}

extern "C" void _papplJobRemoveFile(pappl_job_t* job) {
  using RemoveFile = void (*)(pappl_job_t*);
  static const auto pappls = reinterpret_cast<RemoveFile>(dlsym(RTLD_NEXT, "_papplJobRemoveFile"));
  // PAPPL 1.4.9 calls this while it holds the job's lock: no accessor of the job is called here.
  ppm2pcl::printer_app::forget_password_of(job);
  if (pappls != nullptr) {
    pappls(job);
  }
}
