// Every printer, whether loaded from the state file, made by IPP Create-Printer (the add and
// autoadd sub-commands) or by the web form, is made by PAPPL's papplPrinterCreate, which PAPPL
// 1.3.1 calls through the dynamic linker. The program's own definition stands in for PAPPL's,
// calls it, with its jobs started oldest first (newest_jobs_first.h), and then finishes the new
// printer, each step a part of its own: it is advertised at
// once (unadvertised_printer.h, PAPPL 1.3.1), and its Supplies page is the program's own
// (supplies_page.h).
// Each mend applies where the running PAPPL has its fault (fix_table.h): on 1.4.9, which
// advertises every new printer itself (1.4.0), the advertisement is PAPPL's own.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include "pappl_fixes/fix_table.h"
#include "pappl_fixes/newest_jobs_first.h"
#include "pappl_fixes/unadvertised_printer.h"
#include "web/supplies_page.h"

extern "C" pappl_printer_t* papplPrinterCreate(pappl_system_t* system, int printer_id,
                                               const char* printer_name, const char* driver_name,
                                               const char* device_id, const char* device_uri) {
  using create_function = pappl_printer_t* (*)(pappl_system_t*, int, const char*, const char*,
                                               const char*, const char*);
  static const auto papples =
      reinterpret_cast<create_function>(dlsym(RTLD_NEXT, "papplPrinterCreate"));
  if (papples == nullptr) {
    return nullptr;
  }
  using namespace ppm2pcl::printer_app;
  pappl_printer_t* printer = nullptr;
  {
    const OldestJobsFirst order;
    printer = papples(system, printer_id, printer_name, driver_name, device_id, device_uri);
  }
  if (printer != nullptr) {
    if (fault_present(PapplFault::supply_levels_unknown_as_empty)) {
      serve_supplies_page(printer);
    }
    if (fault_present(PapplFault::printer_unadvertised)) {
      advertise_new_printer(system, printer);
    }
  }
  return printer;
}
