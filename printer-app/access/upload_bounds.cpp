/*
 * Limits what jobs may take of the spool and how long they may stay held. upload_bounds only reads
 * the options; set_upload_bounds puts the result into bounds_now, which the budget and the timer's
 * look then use. bounds_now has no lock of its own, so it is to be set before jobs and the timer
 * run. held_since carries the times of held jobs from one look to the next.
 */
#include "access/upload_bounds.h"

#include <sys/stat.h>

#include <charconv>
#include <ctime>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace ppm2pcl::printer_app {

namespace {

UploadBounds bounds_now;

std::optional<std::uint64_t> whole_number(const char* text) {
  if (text == nullptr) {
    return std::nullopt;
  }
  const std::string_view digits = text;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character that is no digit, so "5G" ends early and is refused,
  // as are "-1", an empty text, 0 and a number too large for 64 bits.
  if (error != std::errc() || end != digits.data() + digits.size() || value == 0) {
    return std::nullopt;
  }
  return value;
}

// When each held job was first seen held, by printer and job.
std::mutex held_lock;
std::map<std::pair<int, int>, std::time_t> held_since;

}  // namespace

bool look_at_held_jobs(pappl_system_t* system, void*) {
  const std::time_t now = std::time(nullptr);
  std::vector<pappl_job_t*> expired;
  // Built afresh at each look: a job that was released or is gone drops out, and one that is held
  // again later starts from zero.
  std::map<std::pair<int, int>, std::time_t> still_held;
  // PAPPL takes plain function pointers, so the lambdas cannot capture; what they need travels
  // through the data pointer.
  struct Look {
    std::time_t now;
    std::vector<pappl_job_t*>* expired;
    std::map<std::pair<int, int>, std::time_t>* still_held;
  } look{now, &expired, &still_held};
  const std::lock_guard hold(held_lock);
  papplSystemIteratePrinters(
      system,
      [](pappl_printer_t* printer, void* data) {
        papplPrinterIterateActiveJobs(
            printer,
            [](pappl_job_t* job, void* data) {
              auto* look = static_cast<Look*>(data);
              if (papplJobGetState(job) != IPP_JSTATE_HELD) {
                return;
              }
              const std::pair key{papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)};
              const auto seen = held_since.find(key);
              // The time counts from the first look that saw the job held, not from the moment of
              // holding, so a job can stay a little longer than the bound.
              const std::time_t since = seen != held_since.end() ? seen->second : look->now;
              (*look->still_held)[key] = since;
              if (look->now - since >= bounds_now.held_job_timeout) {
                // Only collected here and cancelled after the walk, so the list of active jobs
                // does not change while PAPPL goes through it.
                look->expired->push_back(job);
              }
            },
            data, 1, 0);
      },
      &look);
  held_since = std::move(still_held);
  for (pappl_job_t* job : expired) {
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Cancelled: held for longer than %d seconds.",
                bounds_now.held_job_timeout);
    papplJobCancel(job);
  }
  // True keeps the timer running.
  return true;
}

std::optional<UploadBounds> upload_bounds(int num_options, cups_option_t* options,
                                          std::string* problem) {
  UploadBounds bounds;
  struct Option {
    const char* name;
    std::uint64_t* value;
  };
  // Read as 64 bits like the other two, so one loop serves all three; the cap of 100000000 below
  // makes the return to int lossless.
  std::uint64_t timeout = static_cast<std::uint64_t>(bounds.held_job_timeout);
  for (const Option& option :
       {Option{"max-document-size", &bounds.max_document},
        Option{"spool-quota", &bounds.spool_quota}, Option{"held-job-timeout", &timeout}}) {
    const char* text = cupsGetOption(option.name, num_options, options);
    if (text == nullptr) {
      // An option that was not given leaves its default in place.
      continue;
    }
    const std::optional<std::uint64_t> value = whole_number(text);
    if (!value || (option.value == &timeout && *value > 100000000)) {
      *problem = std::string("-o ") + option.name + " takes a whole number above 0";
      return std::nullopt;
    }
    *option.value = *value;
  }
  bounds.held_job_timeout = static_cast<int>(timeout);
  return bounds;
}

void set_upload_bounds(const UploadBounds& bounds) {
  bounds_now = bounds;
}

const UploadBounds& current_upload_bounds() {
  return bounds_now;
}

UploadBudget upload_budget(pappl_job_t* job) {
  struct Spooled {
    pappl_job_t* job;
    std::uint64_t bytes = 0;
  } spooled{job};
  // Starts at the first job, with 0 for no limit on their number.
  papplPrinterIterateActiveJobs(
      papplJobGetPrinter(job),
      [](pappl_job_t* other, void* data) {
        auto* spooled = static_cast<Spooled*>(data);
        // The job's own file is left out, so a document is not counted against itself.
        const char* file = other != spooled->job ? papplJobGetFilename(other) : nullptr;
        struct stat facts {};
        // A file that cannot be examined, such as one already removed, counts as nothing.
        if (file != nullptr && stat(file, &facts) == 0) {
          spooled->bytes += static_cast<std::uint64_t>(facts.st_size);
        }
      },
      &spooled, 1, 0);
  // The numbers are unsigned, so a quota already passed must give 0 rather than wrap round to a
  // huge budget.
  const std::uint64_t left =
      spooled.bytes < bounds_now.spool_quota ? bounds_now.spool_quota - spooled.bytes : 0;
  // With the defaults, 3.5 GiB waiting leave 0.5 GiB, less than the 1 GiB a document may take, so
  // the quota is named; with 3 GiB waiting the two are equal and the document's bound is named.
  if (left < bounds_now.max_document) {
    return {left, "the printer's waiting jobs fill its spool quota of " +
                      std::to_string(bounds_now.spool_quota) + " bytes (-o spool-quota)"};
  }
  return {bounds_now.max_document, "a document may take at most " +
                                       std::to_string(bounds_now.max_document) +
                                       " bytes (-o max-document-size)"};
}

}  // namespace ppm2pcl::printer_app
