/*
 * Builds one list of security values, its length set by whether the system has TLS, and makes the
 * security and authentication lists match it by overwriting, extending or trimming each in place.
 * A list that was not added after `before` is skipped.
 */
#include "pappl_fixes/uneven_uri_lists.h"

#include <cstring>
#include <string>
#include <vector>

#include "pappl_fixes/response_attributes.h"

namespace ppm2pcl::printer_app {

void write_uri_lists_in_step(pappl_client_t* client, ipp_t* response, ipp_attribute_t* before) {
  const bool tls =
      (papplSystemGetOptions(papplClientGetSystem(client)) & PAPPL_SOPTIONS_NO_TLS) == 0;
  std::vector<const char*> security{"none"};
  if (tls) {
    security.push_back("tls");
  }
  if (ipp_attribute_t* uris = attribute_added_after(response, before, "printer-uri-supported")) {
    const char* uri = ippGetString(uris, 0, nullptr);
    // A copy, since the attribute owns the string and frees it with its values; a null URI or one
    // without "://" leaves the attribute as it was.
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
      // Indexes go upwards because ippSetString replaces an existing value or appends just past
      // the last one, and cannot leave a gap.
      ippSetString(response, &list, index,
                   is_security ? security[static_cast<std::size_t>(index)] : "none");
    }
    // Without TLS, a list of two is cut to one: size 1, count 2, so one value goes from index 1.
    if (ippGetCount(list) > static_cast<int>(security.size())) {
      ippDeleteValues(response, &list, static_cast<int>(security.size()),
                      ippGetCount(list) - static_cast<int>(security.size()));
    }
  }
}

}  // namespace ppm2pcl::printer_app
