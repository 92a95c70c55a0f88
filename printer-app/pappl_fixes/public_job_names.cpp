// PAPPL 1.3.1's printer page, which anyone may see, lists each job with its name and its owner
// (1.4.9 does too), where CUPS shows them only to the job's owner and administrators. The page
// takes them from papplJobGetName and papplJobGetUsername through the dynamic linker, so the
// program's own definitions stand in for PAPPL's: while this thread draws a page for someone
// who is not an administrator (unchecked_answers.cpp notes it), both say "withheld". Every
// other caller, IPP's answers and the printing of jobs among them, gets the job's own. Drop it
// once PAPPL's pages keep jobs private.
// PAPPL 1.3.1 and 1.4.9 have the fault; no release mends it yet.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include "access/request_login.h"

namespace {

constexpr const char* withheld = "withheld";

using JobText = const char* (*)(pappl_job_t*);

}  // namespace

extern "C" const char* papplJobGetName(pappl_job_t* job) {
  static const auto pappls = reinterpret_cast<JobText>(dlsym(RTLD_NEXT, "papplJobGetName"));
  if (ppm2pcl::printer_app::job_values_withheld()) {
    return withheld;
  }
  return pappls != nullptr ? pappls(job) : nullptr;
}

extern "C" const char* papplJobGetUsername(pappl_job_t* job) {
  static const auto pappls = reinterpret_cast<JobText>(dlsym(RTLD_NEXT, "papplJobGetUsername"));
  if (ppm2pcl::printer_app::job_values_withheld()) {
    return withheld;
  }
  return pappls != nullptr ? pappls(job) : nullptr;
}
