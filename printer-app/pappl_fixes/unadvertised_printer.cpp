#include "pappl_fixes/unadvertised_printer.h"

namespace ppm2pcl::printer_app {

void advertise_new_printer(pappl_system_t* system, pappl_printer_t* printer) {
  if (!papplSystemIsRunning(system)) {
    return;  // the server advertises every printer when it starts
  }
  char name[256];
  if (papplPrinterGetDNSSDName(printer, name, sizeof name) != nullptr && name[0] != '\0') {
    papplPrinterSetDNSSDName(printer, name);
  }
}

}  // namespace ppm2pcl::printer_app
