// PAPPL 1.3.1 copies a document into its spool for as long as the client sends it: three
// anonymous held jobs of 200 MiB each stayed until someone cancelled them (1.4.9 has no bound
// either). It copies each document in _papplJobCopyDocumentData, reading it with libcups's
// httpRead2, both through the dynamic linker, so the program's own definitions stand in for
// them: while a document is copied, its reads stop at its budget (upload_bounds.h), PAPPL then
// drops the file and aborts the job, and the answer says client-error-request-entity-too-large
// with the bound it passed. Drop it once PAPPL bounds its uploads itself.
// PAPPL 1.3.1 and 1.4.9 have the fault; no release mends it yet.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "access/upload_bounds.h"
#include "pappl_fixes/job_abort_deadlock.h"

namespace {

// The upload that this thread copies: its connection and what it may still take.
thread_local http_t* uploading = nullptr;
thread_local std::uint64_t left = 0;
thread_local bool passed = false;

}  // namespace

extern "C" ssize_t httpRead2(http_t* http, char* buffer, size_t length) {
  using Read = ssize_t (*)(http_t*, char*, size_t);
  static const auto libcups = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "httpRead2"));
  if (libcups == nullptr) {
    return -1;
  }
  // PAPPL waits for a client's bytes holding none of its locks (a request's attributes, a
  // document, a form): a job's abort may run meanwhile (job_abort_deadlock.h).
  const ppm2pcl::printer_app::PrinterWorkAside aside;
  if (http == nullptr || http != uploading) {
    return libcups(http, buffer, length);
  }
  // One byte more than the budget tells a document that passes it from one that fills it.
  if (left == 0) {
    char probe = 0;
    const ssize_t got = libcups(http, &probe, 1);
    if (got > 0) {
      passed = true;
      return -1;
    }
    return got;
  }
  const ssize_t got = libcups(http, buffer, length < left ? length : static_cast<size_t>(left));
  if (got > 0) {
    left -= static_cast<std::uint64_t>(got);
  }
  return got;
}

extern "C" void _papplJobCopyDocumentData(pappl_client_t* client, pappl_job_t* job) {
  using Copy = void (*)(pappl_client_t*, pappl_job_t*);
  static const auto pappls = reinterpret_cast<Copy>(dlsym(RTLD_NEXT, "_papplJobCopyDocumentData"));
  if (pappls == nullptr) {
    return;
  }
  // A job's abort at the end of the copy is a moment of its own (job_abort_deadlock.h).
  const ppm2pcl::printer_app::DocumentCopy copy;
  const char* format = job != nullptr ? papplJobGetFormat(job) : nullptr;
  const bool streamed = format != nullptr && (std::strcmp(format, "image/pwg-raster") == 0 ||
                                              std::strcmp(format, "image/urf") == 0);
  if (client == nullptr || job == nullptr || streamed) {
    pappls(client, job);
    return;
  }
  using namespace ppm2pcl::printer_app;
  const UploadBudget budget = upload_budget(job);
  uploading = papplClientGetHTTP(client);
  left = budget.bytes;
  passed = false;
  pappls(client, job);
  uploading = nullptr;
  if (passed) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The document was refused: %s.", budget.refusal.c_str());
    papplJobSetMessage(job, "The document was refused: %s.", budget.refusal.c_str());
    papplClientRespondIPP(client, IPP_STATUS_ERROR_REQUEST_ENTITY, "The document was refused: %s.",
                          budget.refusal.c_str());
    // PAPPL keeps the first error status of an answer: the refusal's is this one.
    ippSetStatusCode(papplClientGetResponse(client), IPP_STATUS_ERROR_REQUEST_ENTITY);
  }
}
