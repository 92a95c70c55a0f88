// Who may change the printer application. Printing, job status, the Get operations and the
// status pages are open to every client, as a printer's are. Every change needs authority:
// adding, changing and deleting printers, the system's and the network's settings, pausing and
// resuming, cancelling another user's jobs, through the web pages, IPP and the local socket.
//
// Authority is root's and that of the members of the administrators' group (lpadmin by
// default, as in CUPS):
// - on the local socket, by the connecting process's own user (its peer credentials), where
//   the server's own user counts as well;
// - on loopback, by a login (HTTP Basic) checked against PAM and the group;
// - from another host, only where remote administration is allowed (-o remote-admin=yes), and
//   then only over TLS with the same login; otherwise it is refused with 403.
#pragma once

#include <cups/http.h>
#include <pappl/pappl.h>

#include <optional>
#include <string>

namespace ppm2pcl::printer_app {

struct AdminSettings {
  std::string group = "lpadmin";                      // -o admin-group=NAME
  std::string login_service = "ppm2pcl-printer-app";  // -o auth-service=NAME, a PAM service
  bool remote = false;                                // -o remote-admin=yes
  std::string login_socket;  // -o login-socket=PATH: the login helper's, where not empty
};

// Takes `settings` for the system (which lives until the process ends): its admin group, and
// an authentication callback of this policy for the paths of PAPPL that ask for one.
void set_admin_settings(pappl_system_t* system, const AdminSettings& settings);

// The answer to a client that asks for a change.
struct Authority {
  http_status_t status = HTTP_STATUS_CONTINUE;  // CONTINUE where granted
  std::string reason;  // for a refusal: why, and what would allow it, in the user's words
};

// Whether `client` has the authority of the members of `group` (a group name). Where `group`
// is empty, nothing is asked and every client has it: the check of a printing group that is
// not set. A refusal is logged with the client's address, never with a password.
Authority client_authority(pappl_client_t* client, const char* group);

// client_authority for the administrators' group of the settings.
Authority admin_authority(pappl_client_t* client);

// Whether `client` is an administrator, asked without a word in the log and without asking
// for a login: for what it may see, not for what it may change.
bool is_administrator(pappl_client_t* client);

// The user that the server knows `client` to be: on the local socket, the peer's user as the
// kernel reports it; elsewhere the user of a login (HTTP Basic) that PAM takes. None where the
// client has no login, or one that fails.
std::optional<std::string> verified_user(pappl_client_t* client);

// A name as a client sent it, for a message and the log: printable ASCII, at most 64
// characters, so that it cannot start a line of its own.
std::string printable_name(const std::string& name);

// While a request holds a grant, PAPPL's own checks of authority pass for its client: the
// request was checked against the table of operation_authority.h before PAPPL saw it.
class RequestGrant {
 public:
  explicit RequestGrant(pappl_client_t* client);
  ~RequestGrant();
  RequestGrant(const RequestGrant&) = delete;
  RequestGrant& operator=(const RequestGrant&) = delete;

  static bool holds(pappl_client_t* client);
};

}  // namespace ppm2pcl::printer_app
