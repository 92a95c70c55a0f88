/*
 * Corrects printer-id in place, looking only at the attributes after `before`, and adds none where
 * the answer has none.
 */
#include "pappl_fixes/printer_id_zero.h"

#include "pappl_fixes/response_attributes.h"

namespace ppm2pcl::printer_app {

void answer_printer_id(pappl_printer_t* printer, ipp_t* response, ipp_attribute_t* before) {
  ipp_attribute_t* id = attribute_added_after(response, before, "printer-id");
  if (id != nullptr && ippGetInteger(id, 0) != papplPrinterGetID(printer)) {
    ippSetInteger(response, &id, 0, papplPrinterGetID(printer));
  }
}

}  // namespace ppm2pcl::printer_app
