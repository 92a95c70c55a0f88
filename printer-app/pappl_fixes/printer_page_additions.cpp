// PAPPL 1.3.1 draws the printer's pages itself, through functions that it calls by the dynamic
// linker: papplClientHTMLPrinterHeader and papplClientHTMLPrinterFooter around each page, and
// papplPrinterIterateAllJobs for the rows of its jobs list. The program's own definitions stand
// in for PAPPL's, call them, and add to the pages, each addition a part of its own: the State
// panel on the printer's own page (printer_state_panel.h), and under each job that ended without
// printing, why (job_reasons.h).
// PAPPL 1.3.1 and 1.4.9 offer no hook for the printer page. Drop it once one does.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include <cstring>
#include <string>

#include "access/request_login.h"
#include "web/job_reasons.h"
#include "web/printer_state_panel.h"

namespace {

// The client whose printer page this thread draws, between the page's header and its footer.
thread_local pappl_client_t* drawing_for = nullptr;

// Whether `client` asked for the printer's own page (/NAME or /NAME/).
bool is_printer_home(pappl_client_t* client, pappl_printer_t* printer) {
  char path[256];
  const char* uri = papplClientGetURI(client);
  if (uri == nullptr || papplPrinterGetPath(printer, nullptr, path, sizeof path) == nullptr) {
    return false;
  }
  const std::string home = path;
  return uri == home || uri == home + "/";
}

struct JobRows {
  pappl_job_cb_t pappls;
  void* data;
};

void job_row(pappl_job_t* job, void* data) {
  const auto& rows = *static_cast<JobRows*>(data);
  rows.pappls(job, rows.data);
  ppm2pcl::printer_app::write_job_reason(drawing_for, job,
                                         ppm2pcl::printer_app::job_values_withheld());
}

}  // namespace

extern "C" void papplClientHTMLPrinterHeader(pappl_client_t* client, pappl_printer_t* printer,
                                             const char* title, int refresh, const char* label,
                                             const char* path_or_url) {
  using Header =
      void (*)(pappl_client_t*, pappl_printer_t*, const char*, int, const char*, const char*);
  static const auto pappls =
      reinterpret_cast<Header>(dlsym(RTLD_NEXT, "papplClientHTMLPrinterHeader"));
  if (pappls == nullptr) {
    return;
  }
  pappls(client, printer, title, refresh, label, path_or_url);
  drawing_for = client;
  if (title == nullptr && is_printer_home(client, printer)) {
    ppm2pcl::printer_app::write_state_panel(client, printer);
  }
}

extern "C" void papplClientHTMLPrinterFooter(pappl_client_t* client) {
  using Footer = void (*)(pappl_client_t*);
  static const auto pappls =
      reinterpret_cast<Footer>(dlsym(RTLD_NEXT, "papplClientHTMLPrinterFooter"));
  drawing_for = nullptr;
  if (pappls != nullptr) {
    pappls(client);
  }
}

extern "C" void papplPrinterIterateAllJobs(pappl_printer_t* printer, pappl_job_cb_t cb, void* data,
                                           int job_index, int limit) {
  using Iterate = void (*)(pappl_printer_t*, pappl_job_cb_t, void*, int, int);
  static const auto pappls =
      reinterpret_cast<Iterate>(dlsym(RTLD_NEXT, "papplPrinterIterateAllJobs"));
  if (pappls == nullptr) {
    return;
  }
  if (drawing_for == nullptr || data != drawing_for || cb == nullptr) {
    pappls(printer, cb, data, job_index, limit);
    return;
  }
  JobRows rows{cb, data};
  pappls(printer, job_row, &rows, job_index, limit);
}
