// PAPPL 1.3.1 lists DNS-SD printers even where it could not reach an avahi daemon: it hands
// avahi a null client, and avahi's assertion ends the whole process (the devices sub-command,
// the web page that adds a printer). The program's own avahi_service_browser_new stands in
// front of avahi's: for a null client it makes no browser, which PAPPL takes as no printers
// found; for any other client it calls avahi's.
// PAPPL 1.3.1 has the fault; 1.4.3 mended it (PAPPL issue #302), and on 1.4.9 the stand-in
// only calls avahi's (fault_present). Drop it once the program no longer runs on 1.3.
#include <dlfcn.h>

#include "pappl_fixes/fix_table.h"

extern "C" {

// avahi's own declaration, with its handle types as pointers.
using browser_new_function = void* (*)(void* client, int interface, int protocol, const char* type,
                                       const char* domain, int flags, void* callback,
                                       void* userdata);

void* avahi_service_browser_new(void* client, int interface, int protocol, const char* type,
                                const char* domain, int flags, void* callback, void* userdata) {
  if (client == nullptr &&
      ppm2pcl::printer_app::fault_present(ppm2pcl::printer_app::PapplFault::null_avahi_client)) {
    return nullptr;
  }
  static const auto avahis =
      reinterpret_cast<browser_new_function>(dlsym(RTLD_NEXT, "avahi_service_browser_new"));
  return avahis != nullptr
             ? avahis(client, interface, protocol, type, domain, flags, callback, userdata)
             : nullptr;
}

}  // extern "C"
