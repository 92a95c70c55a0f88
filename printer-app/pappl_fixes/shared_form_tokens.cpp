// PAPPL 1.3.1 makes the token of its web forms (papplClientGetCSRFToken) from its session key
// and the client's address only, and shows it on every page with a form, the public printer
// page among them: a page of another site on the same address read it there, and posted the
// configuration form in the name of an administrator whose browser had logged in. PAPPL makes
// the token for a page and checks it on a form (papplClientIsValidForm) through the dynamic
// linker, so the program's own definition stands in for PAPPL's: the token is a SHA-256 of a
// key that the server draws at start, the client's address and the login (the Authorization
// field) that the request carries (request_login.h: PAPPL serves each request through
// _papplClientProcessHTTP, which is stood in for too, so that each request's login is read
// afresh). A page shown to anyone else, without a login or with another, shows another token.
// Drop it once PAPPL ties its tokens to the login (1.4.9 does not).
// PAPPL 1.3.1 and 1.4.9 have the fault; no release mends it yet.
#include <cups/cups.h>
#include <dlfcn.h>
#include <pappl/pappl.h>
#include <sys/random.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string>

#include "access/request_login.h"
#include "pappl_fixes/job_abort_deadlock.h"

namespace {

// The key of this server's tokens, drawn once.
const std::array<unsigned char, 32>& token_key() {
  static std::array<unsigned char, 32> key{};
  static std::once_flag drawn;
  std::call_once(drawn, [] {
    std::size_t filled = 0;
    while (filled < key.size()) {
      const ssize_t got = getrandom(key.data() + filled, key.size() - filled, 0);
      if (got > 0) {
        filled += static_cast<std::size_t>(got);
      }
    }
  });
  return key;
}

}  // namespace

extern "C" char* papplClientGetCSRFToken(pappl_client_t* client, char* buffer, size_t bufsize) {
  if (buffer == nullptr || bufsize == 0) {
    return nullptr;
  }
  *buffer = '\0';
  http_t* http = client != nullptr ? papplClientGetHTTP(client) : nullptr;
  if (http == nullptr) {
    return nullptr;
  }
  const auto& key = token_key();
  std::string material(reinterpret_cast<const char*>(key.data()), key.size());
  char address[256];
  material += '\0';
  material +=
      httpAddrString(httpGetAddress(http), address, sizeof address) != nullptr ? address : "";
  material += '\0';
  material += ppm2pcl::printer_app::request_authorization(client);
  unsigned char hash[32];
  const ssize_t length =
      cupsHashData("sha2-256", material.data(), material.size(), hash, sizeof hash);
  // The key is not left in the heap.
  volatile char* secret = material.data();
  for (std::size_t at = 0; at < material.size(); ++at) {
    secret[at] = '\0';
  }
  if (length <= 0) {
    return nullptr;
  }
  cupsHashString(hash, static_cast<size_t>(length), buffer, bufsize);
  return buffer;
}

extern "C" bool _papplClientProcessHTTP(pappl_client_t* client) {
  using ProcessHttp = bool (*)(pappl_client_t*);
  static const auto pappls =
      reinterpret_cast<ProcessHttp>(dlsym(RTLD_NEXT, "_papplClientProcessHTTP"));
  if (pappls == nullptr) {
    return false;
  }
  ppm2pcl::printer_app::begin_request_login();
  // A web page may hold the system's lock while it waits for a printer's, which a job's abort
  // must not meet (job_abort_deadlock.h).
  const ppm2pcl::printer_app::PrinterWork work;
  return pappls(client);
}
