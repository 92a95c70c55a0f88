// The passwords of encrypted PDFs, as clients send them with a document (IPP's
// document-password): taken out of the request before PAPPL sees it, and held in the server's
// memory alone, for the job whose document it opens, until that job has printed or its document
// is removed (cancelled, deleted). None reaches the log, the spool or a command line.
#pragma once

#include <cups/ipp.h>

#include <optional>
#include <string>

namespace ppm2pcl::printer_app {

// Takes the document-password out of `request`, and holds it for this thread's request.
void hold_request_password(ipp_t* request);
// Forgets the password that this thread's request came with, where it was not kept for a job.
void drop_request_password();
// Why the password of this thread's request cannot be taken, where it cannot.
std::optional<std::string> request_password_refusal();
// Keeps the password of this thread's request, where it came with one, for the job `job` (the
// PAPPL job that it names, by which forget_password_of() finds it again).
void keep_request_password(int printer_id, int job_id, const void* job);

// The password kept for the job, where there is one.
std::optional<std::string> job_password(int printer_id, int job_id);
// Forgets the job's password, once its document has printed or failed, or is removed.
void forget_job_password(int printer_id, int job_id);
// The same for the PAPPL job `job`, with no call of PAPPL's: PAPPL 1.4.9 removes a job's file
// while it holds the job's lock, where asking the job its number would undo that lock.
void forget_password_of(const void* job);

}  // namespace ppm2pcl::printer_app
