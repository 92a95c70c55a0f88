// Every printer's attributes (Get-Printer-Attributes, Get-Printers, Create-Printer) come from
// PAPPL's _papplPrinterCopyAttributesNoLock through the dynamic linker, so the program's own
// definition stands in for PAPPL's, calls it, and mends what PAPPL wrote, each mend a part of its
// own: the URI lists in step (uneven_uri_lists.h, PAPPL 1.3.1), the printer's own number
// (printer_id_zero.h, PAPPL 1.3.1) and the media types in the media database
// (untyped_media_database.h).
// Each mend applies where the running PAPPL has its fault (fix_table.h): on 1.4.9, which
// numbers a printer before it answers (#301, 1.4.3), the printer-id mend is off.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include "pappl_fixes/fix_table.h"
#include "pappl_fixes/printer_id_zero.h"
#include "pappl_fixes/response_attributes.h"
#include "pappl_fixes/uneven_uri_lists.h"
#include "pappl_fixes/untyped_media_database.h"

namespace {

using CopyAttributes = void (*)(pappl_printer_t*, pappl_client_t*, cups_array_t*, const char*);

}  // namespace

extern "C" void _papplPrinterCopyAttributesNoLock(pappl_printer_t* printer, pappl_client_t* client,
                                                  cups_array_t* ra, const char* format) {
  static const auto copy_attributes =
      reinterpret_cast<CopyAttributes>(dlsym(RTLD_NEXT, "_papplPrinterCopyAttributesNoLock"));
  if (copy_attributes == nullptr) {
    return;
  }
  using namespace ppm2pcl::printer_app;
  ipp_t* response = client != nullptr ? papplClientGetResponse(client) : nullptr;
  ipp_attribute_t* before = response != nullptr ? last_attribute(response) : nullptr;
  copy_attributes(printer, client, ra, format);
  if (response == nullptr) {
    return;
  }
  if (fault_present(PapplFault::uri_lists_uneven)) {
    write_uri_lists_in_step(client, response, before);
  }
  if (fault_present(PapplFault::printer_id_zero)) {
    answer_printer_id(printer, response, before);
  }
  if (fault_present(PapplFault::media_database_untyped)) {
    list_media_types_in_database(printer, response, before);
  }
}
