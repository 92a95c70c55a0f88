// How much a client may leave in the spool: each document at most -o max-document-size bytes
// (1 GiB by default), and the documents of a printer's waiting jobs at most -o spool-quota
// bytes together (4 GiB by default). A document past either is refused whole, with
// client-error-request-entity-too-large, and nothing of it is kept. A job that is held waits
// at most -o held-job-timeout seconds (a day by default), and is then cancelled. Raster that
// phones stream (PWG, URF) is printed as it comes and never spooled, so it is not counted.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ppm2pcl::printer_app {

struct UploadBounds {
  std::uint64_t max_document = std::uint64_t{1} << 30;
  std::uint64_t spool_quota = std::uint64_t{4} << 30;
  int held_job_timeout = 86400;  // seconds
};

// Reads the three server options into the bounds; nothing, with `problem` set, where one of
// them is not a whole number above 0.
std::optional<UploadBounds> upload_bounds(int num_options, cups_option_t* options,
                                          std::string* problem);

void set_upload_bounds(const UploadBounds& bounds);
const UploadBounds& current_upload_bounds();

// The bytes that the next document of `job` may take: the smaller of the document's bound and
// what the printer's quota leaves beside the documents of its other waiting jobs; and which of
// the two it is, for the refusal.
struct UploadBudget {
  std::uint64_t bytes = 0;
  std::string refusal;  // what a document past the budget is told
};
UploadBudget upload_budget(pappl_job_t* job);

// Cancels the jobs of `system` that have been held longer than the bound: a timer's callback, to
// be run every held_jobs_look_interval seconds.
inline constexpr int held_jobs_look_interval = 10;
bool look_at_held_jobs(pappl_system_t* system, void* data);

}  // namespace ppm2pcl::printer_app
