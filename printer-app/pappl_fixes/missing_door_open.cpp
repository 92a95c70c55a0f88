// PAPPL 1.3.1 writes a printer's printer-state-reasons from "other" up to "toner-low" only, so
// it never reports "door-open", the last of its device reasons: a printer whose one reason was
// an open door answered Get-Printer-Attributes without printer-state-reasons at all. Its IPP
// attributes, its Get-Printers and its printer events all take the state from
// _papplPrinterCopyStateNoLock through the dynamic linker, so the program's own definition
// stands in for PAPPL's, calls it, and adds "door-open" where the printer's status said so.
// The printer's web page takes its reasons by another way, and shows no open door. Drop this
// once PAPPL reports door-open itself.
// PAPPL 1.3.1 and 1.4.9 have the fault; no release mends it yet.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include <cstring>

#include "pappl_fixes/response_attributes.h"
#include "status/printer_status.h"

namespace {

constexpr const char* reasons_name = "printer-state-reasons";

using CopyState = void (*)(pappl_printer_t*, ipp_tag_t, ipp_t*, pappl_client_t*, cups_array_t*);

}  // namespace

extern "C" void _papplPrinterCopyStateNoLock(pappl_printer_t* printer, ipp_tag_t group_tag,
                                             ipp_t* ipp, pappl_client_t* client, cups_array_t* ra) {
  static const auto copy_state =
      reinterpret_cast<CopyState>(dlsym(RTLD_NEXT, "_papplPrinterCopyStateNoLock"));
  // The start-time check (start_check.h) found PAPPL's; this only keeps a null from being called.
  if (copy_state == nullptr) {
    return;
  }
  using namespace ppm2pcl::printer_app;
  ipp_attribute_t* before = last_attribute(ipp);
  copy_state(printer, group_tag, ipp, client, ra);
  if (!reports_door_open(papplPrinterGetID(printer)) ||
      (ra != nullptr && cupsArrayFind(ra, const_cast<char*>(reasons_name)) == nullptr)) {
    return;
  }
  // The reasons that this call added, after what the message held before it.
  ipp_attribute_t* reasons = attribute_added_after(ipp, before, reasons_name);
  if (reasons == nullptr) {
    ippAddString(ipp, group_tag, IPP_CONST_TAG(IPP_TAG_KEYWORD), reasons_name, nullptr,
                 "door-open");
  } else if (ippGetCount(reasons) == 1 &&
             std::strcmp(ippGetString(reasons, 0, nullptr), "none") == 0) {
    ippSetString(ipp, &reasons, 0, "door-open");
  } else {
    ippSetString(ipp, &reasons, ippGetCount(reasons), "door-open");
  }
}
