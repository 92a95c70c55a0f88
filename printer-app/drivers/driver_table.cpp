/*
 * Finds a driver by exact, case-sensitive name in the constant table; the pointers returned lead
 * into that table, so they stay valid and are not the caller's to free.
 */
#include "drivers/driver_table.h"

#include <cstring>

namespace ppm2pcl::printer_app {

const PrinterDriver* driver_named(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (const PrinterDriver& driver : printer_drivers) {
    if (std::strcmp(driver.name, name) == 0) {
      return &driver;
    }
  }
  return nullptr;
}

const PrinterDriver* driver_of(pappl_printer_t* printer) {
  return driver_named(papplPrinterGetDriverName(printer));
}

}  // namespace ppm2pcl::printer_app
