// Three faults of PAPPL 1.3.1 in what it answers:
// - A refusal of an IPP operation is an HTTP status (403, 401 or 426) followed, on the same
//   connection, by the operation's IPP response, often successful-ok: the client read 0
//   bytes of Cancel-My-Jobs' answer. Now the IPP response after an HTTP refusal is not sent,
//   and the connection is closed (single_answer.h).
// - It takes any Host field that begins with a digit ("1.evil.example"), which is what a page
//   of another site needs to reach the server by DNS rebinding. A web page or file whose
//   request names another host is now answered 400 instead (request_origin.h); IPP requests
//   are refused before any work (weak_operation_authority.cpp), and forms before they are read
//   (unchecked_web_forms.cpp).
// - A page that does not ask for authority itself is shown to anyone: only the pages that
//   operation_authority.h opens to all are; any other is an administrator's. Where one of
//   them is drawn for anyone else, other users' jobs are kept private (public_job_names.cpp).
// Every answer of PAPPL's goes out through papplClientRespond, through the dynamic linker, so
// the program's own definition stands in for PAPPL's. Drop it once PAPPL answers a refusal
// once and checks the Host field against its own names (1.4.9 has both faults).
// No release mends these yet.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include <optional>
#include <string>
#include <string_view>

#include "access/admin_access.h"
#include "access/operation_authority.h"
#include "access/request_login.h"
#include "access/request_origin.h"
#include "access/single_answer.h"

extern "C" bool papplClientRespond(pappl_client_t* client, http_status_t code,
                                   const char* content_coding, const char* type,
                                   time_t last_modified, size_t length) {
  using Respond =
      bool (*)(pappl_client_t*, http_status_t, const char*, const char*, time_t, size_t);
  static const auto pappls = reinterpret_cast<Respond>(dlsym(RTLD_NEXT, "papplClientRespond"));
  if (client == nullptr || pappls == nullptr) {
    return false;
  }
  using namespace ppm2pcl::printer_app;
  // The answer clears the request's fields: its login is read first.
  request_authorization(client);
  if (drop_ipp_response(client, code, type)) {
    return false;
  }
  if (code == HTTP_STATUS_OK && papplClientGetRequest(client) == nullptr) {
    if (const std::optional<std::string> host = foreign_host(client)) {
      papplLogClient(client, PAPPL_LOGLEVEL_WARN, "A page was refused: %s.", host->c_str());
      pappls(client, HTTP_STATUS_BAD_REQUEST, nullptr, nullptr, 0, 0);
      return false;
    }
    // A page that is not open to all, which PAPPL did not check itself, is an administrator's.
    const http_state_t method = papplClientGetMethod(client);
    const char* path = papplClientGetURI(client);
    if ((method == HTTP_STATE_GET || method == HTTP_STATE_HEAD) && path != nullptr &&
        page_viewer(papplClientGetSystem(client), path) == Who::administrator &&
        !noted_administrator(client)) {
      const Authority authority = admin_authority(client);
      if (authority.status != HTTP_STATUS_CONTINUE) {
        pappls(client, authority.status, nullptr, nullptr, 0, 0);
        return false;
      }
      note_administrator(client);
    }
    // A printer's page lists its jobs (a file, such as an icon, lists none).
    const std::string_view page = path != nullptr ? path : "";
    const bool lists_jobs = page.size() > 1 && !page.ends_with(".png") && !page.ends_with(".css");
    if (lists_jobs && !noted_administrator(client) && !is_administrator(client)) {
      withhold_job_values();
    }
  }
  return pappls(client, code, content_coding, type, last_modified, length);
}
