// PAPPL 1.3.1 lists DNS-SD printers even where it could not reach an avahi daemon: it hands
// avahi a null client, and avahi's assertion ends the whole process (the devices sub-command,
// the web page that adds a printer). The program's own avahi_service_browser_new stands in
// front of avahi's: for a null client it makes no browser, which PAPPL takes as no printers
// found; for any other client it calls avahi's.
#include <dlfcn.h>

extern "C" {

// avahi's own declaration, with its handle types as pointers.
using browser_new_function = void* (*)(void* client, int interface, int protocol, const char* type,
                                       const char* domain, int flags, void* callback,
                                       void* userdata);

void* avahi_service_browser_new(void* client, int interface, int protocol, const char* type,
                                const char* domain, int flags, void* callback, void* userdata) {
  if (client == nullptr) {
    return nullptr;
  }
  static const auto avahis =
      reinterpret_cast<browser_new_function>(dlsym(RTLD_NEXT, "avahi_service_browser_new"));
  return avahis != nullptr
             ? avahis(client, interface, protocol, type, domain, flags, callback, userdata)
             : nullptr;
}

}  // extern "C"
