// PAPPL 1.3.1 writes a printer's printer-id attribute before it numbers the printer, so a
// printer made while the server runs answers printer-id 0 until the server restarts: the delete
// sub-command then fails with "Unable to get information for printer" (1.4.9 numbers it first).
// This writes the printer's own number, in a printer's attributes as PAPPL has just added them
// (printer_attribute_mends.cpp).
// PAPPL 1.3.1 has the fault; 1.4.3 mended it (#301), and it is off on 1.4.9. Drop it once the
// program no longer runs on 1.3.
#pragma once

#include <pappl/pappl.h>

namespace ppm2pcl::printer_app {

// Sets the printer-id that PAPPL added to `response` after `before` to the printer's number.
void answer_printer_id(pappl_printer_t* printer, ipp_t* response, ipp_attribute_t* before);

}  // namespace ppm2pcl::printer_app
