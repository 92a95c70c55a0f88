// PAPPL 1.3.1 answers with one printer-uri-supported (the ipp: URI) and one
// uri-authentication-supported, but two uri-security-supported ("none" and "tls"), although the
// three lists must run in step, value for value: a client cannot tell which URI is the secure
// one. Every printer's attributes (Get-Printer-Attributes, Get-Printers, Create-Printer) come
// from _papplPrinterCopyAttributesNoLock through the dynamic linker, so the program's own
// definition stands in for PAPPL's, calls it, and writes the three lists in step: the ipp: URI
// with "none", and where the server has TLS the ipps: URI of the same printer with "tls"; no
// login for either, since printing needs none. Drop this once PAPPL lists both URIs itself.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include <cstring>
#include <string>
#include <vector>

#include "response_attributes.h"

namespace {

using CopyAttributes = void (*)(pappl_printer_t*, pappl_client_t*, cups_array_t*, const char*);

}  // namespace

extern "C" void _papplPrinterCopyAttributesNoLock(pappl_printer_t* printer, pappl_client_t* client,
                                                  cups_array_t* ra, const char* format) {
  static const auto copy_attributes =
      reinterpret_cast<CopyAttributes>(dlsym(RTLD_NEXT, "_papplPrinterCopyAttributesNoLock"));
  using namespace ppm2pcl::printer_app;
  ipp_t* response = client != nullptr ? papplClientGetResponse(client) : nullptr;
  ipp_attribute_t* before = response != nullptr ? last_attribute(response) : nullptr;
  copy_attributes(printer, client, ra, format);
  if (response == nullptr) {
    return;
  }
  const bool tls =
      (papplSystemGetOptions(papplClientGetSystem(client)) & PAPPL_SOPTIONS_NO_TLS) == 0;
  std::vector<const char*> security{"none"};
  if (tls) {
    security.push_back("tls");
  }
  if (ipp_attribute_t* uris = attribute_added_after(response, before, "printer-uri-supported")) {
    const char* uri = ippGetString(uris, 0, nullptr);
    const std::string plain = uri != nullptr ? uri : "";
    const std::size_t scheme_end = plain.find("://");
    if (scheme_end != std::string::npos) {
      const std::string path = plain.substr(scheme_end);
      ippDeleteValues(response, &uris, 0, ippGetCount(uris));
      ippSetString(response, &uris, 0, ("ipp" + path).c_str());
      if (tls) {
        ippSetString(response, &uris, 1, ("ipps" + path).c_str());
      }
    }
  }
  for (const char* name : {"uri-security-supported", "uri-authentication-supported"}) {
    ipp_attribute_t* list = attribute_added_after(response, before, name);
    if (list == nullptr) {
      continue;
    }
    const bool is_security = std::strcmp(name, "uri-security-supported") == 0;
    for (int index = 0; index < static_cast<int>(security.size()); ++index) {
      ippSetString(response, &list, index,
                   is_security ? security[static_cast<std::size_t>(index)] : "none");
    }
    if (ippGetCount(list) > static_cast<int>(security.size())) {
      ippDeleteValues(response, &list, static_cast<int>(security.size()),
                      ippGetCount(list) - static_cast<int>(security.size()));
    }
  }
}
