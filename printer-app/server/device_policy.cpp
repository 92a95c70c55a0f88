/*
 * Accepts a device URI only when the text before its first colon is one of a fixed list of
 * schemes, in any letter case, and otherwise picks the message that fits the mistake.
 */
#include "server/device_policy.h"

#include <string_view>

#include "letter_case.h"

namespace ppm2pcl::printer_app {

namespace {

constexpr std::string_view printer_schemes[] = {"socket", "ipp", "ipps", "usb", "dnssd", "snmp"};

}  // namespace

bool is_printer_device(const char* device_uri, std::string* problem) {
  const std::string_view uri = device_uri != nullptr ? device_uri : "";
  const std::size_t colon = uri.find(':');
  const std::string_view scheme = colon == std::string_view::npos ? uri : uri.substr(0, colon);
  // Without a colon the whole text stands as the scheme but is not looked up: "socket" is refused,
  // "SOCKET:" accepted.
  if (colon != std::string_view::npos) {
    for (const std::string_view known : printer_schemes) {
      if (equal_ignoring_case(scheme, known)) {
        return true;
      }
    }
  }
  if (uri.empty()) {
    *problem = "a printer needs a device URI";
  } else if (colon == std::string_view::npos) {
    *problem = "a device URI starts with its scheme, such as socket:";
  } else {
    *problem = std::string(scheme) +
               ": is not a printer; a device URI starts with socket:, ipp:, ipps:, usb:, "
               "dnssd: or snmp:";
  }
  return false;
}

}  // namespace ppm2pcl::printer_app
