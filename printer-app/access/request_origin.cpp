/*
 * Decides whether a request was meant for this server and whether it was sent from one of its own
 * pages. Both checks let the local socket pass first, and return nothing for a pass or a sentence
 * that says why not. foreign_host compares the Host field with the names and addresses of this
 * machine. foreign_origin compares the sender's page with that same Host field only, so its answer
 * speaks of this server only where foreign_host has passed too.
 */
#include "access/request_origin.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string_view>

#include "access/admin_access.h"

namespace ppm2pcl::printer_app {

namespace {

// A client without a connection or an address counts as not local, so it goes through the full
// checks.
bool is_local_socket(pappl_client_t* client) {
  http_t* http = papplClientGetHTTP(client);
  http_addr_t* address = http != nullptr ? httpGetAddress(http) : nullptr;
  return address != nullptr && httpAddrFamily(address) == AF_LOCAL;
}

std::string lower_case(std::string_view text) {
  std::string lowered(text);
  for (char& letter : lowered) {
    // std::tolower is undefined for negative values, which a plain char above 127 can be, hence
    // the cast to unsigned char first.
    letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  }
  return lowered;
}

// Whether two host names are the same, in any letter case, with or without a final dot and
// ".local" (the host's name on DNS-SD).
bool same_name(std::string_view one, std::string_view other) {
  const auto bare = [](std::string_view name) {
    // "Printer.LOCAL." becomes "printer.local.", then "printer.local", then "printer". The dot has
    // to go first, or the ending ".local" would not be found.
    std::string lowered = lower_case(name);
    if (!lowered.empty() && lowered.back() == '.') {
      lowered.pop_back();
    }
    constexpr std::string_view local = ".local";
    // The name must be longer than the ending, so ".local" alone is not cut down to nothing.
    if (lowered.size() > local.size() && lowered.ends_with(local)) {
      lowered.resize(lowered.size() - local.size());
    }
    return lowered;
  };
  const std::string first = bare(one);
  // A name that comes out empty, such as ".", matches nothing, not even another empty one.
  return !first.empty() && first == bare(other);
}

// Whether `text` is a numeric address of one of this host's interfaces.
bool is_own_address(std::string text) {
  // An IPv6 address stands in brackets in a Host field: "[::1]" becomes "::1", the form that
  // inet_pton reads.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  // A link-local address names its interface after a "%" (written "%25" in a URI).
  if (const std::size_t zone = text.find('%'); zone != std::string::npos) {
    // inet_pton takes no zone, so "fe80::1%25eth0" is cut to "fe80::1" and compared without regard
    // to the interface.
    text.resize(zone);
  }
  in_addr v4{};
  in6_addr v6{};
  const bool is_v4 = inet_pton(AF_INET, text.c_str(), &v4) == 1;
  const bool is_v6 = !is_v4 && inet_pton(AF_INET6, text.c_str(), &v6) == 1;
  // A host name ends here: nothing is looked up in DNS, whose answer could be made to point at
  // this server.
  if (!is_v4 && !is_v6) {
    return false;
  }
  if ((is_v4 && (ntohl(v4.s_addr) >> 24) == 127) || (is_v6 && IN6_IS_ADDR_LOOPBACK(&v6))) {
    return true;
  }
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) {
    return false;
  }
  bool found = false;
  for (const ifaddrs* entry = interfaces; entry != nullptr && !found; entry = entry->ifa_next) {
    const sockaddr* address = entry->ifa_addr;
    // getifaddrs lists an interface without an address with a null ifa_addr.
    if (address == nullptr) {
      continue;
    }
    if (is_v4 && address->sa_family == AF_INET) {
      // Both sides are in network order, so they compare as they are.
      found = reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr == v4.s_addr;
    } else if (is_v6 && address->sa_family == AF_INET6) {
      found = std::memcmp(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, &v6,
                          sizeof v6) == 0;
    }
  }
  freeifaddrs(interfaces);
  return found;
}

bool is_own_host(pappl_client_t* client, const std::string& host) {
  if (same_name(host, "localhost") || is_own_address(host)) {
    return true;
  }
  char name[256];
  if (papplSystemGetHostName(papplClientGetSystem(client), name, sizeof name) != nullptr &&
      same_name(host, name)) {
    return true;
  }
  // The system's host name in PAPPL can differ from the machine's own, so either is accepted.
  if (gethostname(name, sizeof name) != 0) {
    return false;
  }
  // gethostname may leave a name that it had to cut without its final zero.
  name[sizeof name - 1] = '\0';
  return same_name(host, name);
}

}  // namespace

std::optional<std::string> foreign_host(pappl_client_t* client) {
  if (is_local_socket(client)) {
    return std::nullopt;
  }
  const char* field = papplClientGetHostName(client);
  const std::string host = field != nullptr ? field : "";
  if (host.empty() || is_own_host(client, host)) {
    return std::nullopt;
  }
  return "the request names host \"" + printable_name(host) + "\", which is not this server";
}

std::optional<std::string> foreign_origin(pappl_client_t* client) {
  if (is_local_socket(client)) {
    return std::nullopt;
  }
  http_t* http = papplClientGetHTTP(client);
  std::string origin = httpGetField(http, HTTP_FIELD_ORIGIN);
  // Origin goes first; the Referer, which may carry a path as well, is read only where there is no
  // Origin.
  if (origin.empty()) {
    origin = httpGetField(http, HTTP_FIELD_REFERER);
  }
  if (origin.empty()) {
    return std::nullopt;
  }
  char scheme[32];
  char user[256];
  char host[256];
  char resource[1024];
  int port = 0;
  const std::string refusal =
      "it was sent from " + printable_name(origin) + ", a page of another site";
  // Statuses below OK are errors and refuse the request, as for the Origin "null" that browsers
  // send for a page without a usable origin. Those above OK are only remarks, such as a missing
  // path, which is normal in an Origin.
  if (httpSeparateURI(HTTP_URI_CODING_NONE, origin.c_str(), scheme, sizeof scheme, user,
                      sizeof user, host, sizeof host, &port, resource,
                      sizeof resource) < HTTP_URI_STATUS_OK) {
    return refusal;
  }
  const char* own_host = papplClientGetHostName(client);
  const bool encrypted = httpIsEncrypted(http) != 0;
  // Scheme, host and port must all agree. Only letter case is forgiven here: unlike in same_name,
  // "printer.local" and "printer" are two hosts. Where the page's address has no port,
  // httpSeparateURI fills in the scheme's own, 80 for http and 443 for https.
  if (std::strcmp(scheme, encrypted ? "https" : "http") != 0 || own_host == nullptr ||
      lower_case(host) != lower_case(own_host) || port != papplClientGetHostPort(client)) {
    return refusal;
  }
  return std::nullopt;
}

}  // namespace ppm2pcl::printer_app
