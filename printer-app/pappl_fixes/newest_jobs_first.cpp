#include "pappl_fixes/newest_jobs_first.h"

#include <cups/array.h>
#include <dlfcn.h>

#include <atomic>

#include "pappl_fixes/fix_table.h"

namespace {

// Where this thread is in the making of a printer's lists.
enum class Lists { none, printer_being_made, all_jobs_made };
thread_local Lists making = Lists::none;

// PAPPL's order of active jobs, newest first: the same function for every printer.
std::atomic<cups_array_func_t> newest_first{nullptr};

int oldest_first(void* first, void* second, void* data) {
  return newest_first.load()(second, first, data);
}

}  // namespace

namespace ppm2pcl::printer_app {

OldestJobsFirst::OldestJobsFirst() {
  if (fault_present(PapplFault::jobs_newest_first)) {
    making = Lists::printer_being_made;
  }
}

OldestJobsFirst::~OldestJobsFirst() {
  making = Lists::none;
}

}  // namespace ppm2pcl::printer_app

extern "C" cups_array_t* cupsArrayNew3(cups_array_func_t compare, void* data,
                                       cups_ahash_func_t hash, int hash_size,
                                       cups_acopy_func_t copy, cups_afree_func_t free_entry) {
  using new_function = cups_array_t* (*)(cups_array_func_t, void*, cups_ahash_func_t, int,
                                         cups_acopy_func_t, cups_afree_func_t);
  static const auto libcups = reinterpret_cast<new_function>(dlsym(RTLD_NEXT, "cupsArrayNew3"));
  static const auto job_delete = dlsym(RTLD_DEFAULT, "_papplJobDelete");
  if (libcups == nullptr) {
    return nullptr;
  }
  // Without the null test, a failed lookup of _papplJobDelete would match a list made with no free
  // function.
  if (making == Lists::printer_being_made && job_delete != nullptr &&
      reinterpret_cast<void*>(free_entry) == job_delete) {
    making = Lists::all_jobs_made;
  } else if (making == Lists::all_jobs_made && compare != nullptr) {
    making = Lists::printer_being_made;
    // Stored before libcups is given oldest_first, which calls through this pointer whenever the
    // list is sorted or searched.
    newest_first = compare;
    compare = oldest_first;
  }
  return libcups(compare, data, hash, hash_size, copy, free_entry);
}
