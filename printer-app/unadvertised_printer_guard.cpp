// PAPPL 1.3.1 advertises a printer on DNS-SD when the server starts and when its web form adds
// one, but not when IPP Create-Printer makes it, which is what the add and autoadd sub-commands
// send: phones and laptops found such a printer only after a restart (1.4 advertises it on every
// path). The program's own papplPrinterCreate stands in front of PAPPL's: once PAPPL has made the
// printer in a running server, it sets the printer's DNS-SD name to the name it has, which
// advertises it under the printer's own lock with the record that a restart gives. What
// Create-Printer sets afterwards (the location) PAPPL's own setters advertise again.
#include <dlfcn.h>
#include <pappl/pappl.h>

extern "C" {

pappl_printer_t* papplPrinterCreate(pappl_system_t* system, int printer_id,
                                    const char* printer_name, const char* driver_name,
                                    const char* device_id, const char* device_uri) {
  using create_function = pappl_printer_t* (*)(pappl_system_t*, int, const char*, const char*,
                                               const char*, const char*);
  static const auto papples =
      reinterpret_cast<create_function>(dlsym(RTLD_NEXT, "papplPrinterCreate"));
  if (papples == nullptr) {
    return nullptr;
  }
  pappl_printer_t* printer =
      papples(system, printer_id, printer_name, driver_name, device_id, device_uri);
  if (printer != nullptr && papplSystemIsRunning(system)) {
    char name[256];
    if (papplPrinterGetDNSSDName(printer, name, sizeof name) != nullptr && name[0] != '\0') {
      papplPrinterSetDNSSDName(printer, name);
    }
  }
  return printer;
}

}  // extern "C"
