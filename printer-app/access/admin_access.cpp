#include "access/admin_access.h"

#include <cups/http.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "access/group_membership.h"
#include "access/login_check.h"
#include "access/login_helper.h"
#include "letter_case.h"

namespace ppm2pcl::printer_app {

namespace {

AdminSettings current_settings;

// The client whose request this thread carries out under a grant (RequestGrant).
thread_local pappl_client_t* granted_client = nullptr;

// A user of the system, as far as authority goes.
struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

std::optional<Account> account_of(const passwd* entry) {
  if (entry == nullptr) {
    return std::nullopt;
  }
  return Account{entry->pw_name, entry->pw_uid, entry->pw_gid};
}

std::optional<Account> account_by_uid(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
  return account_of(found);
}

std::optional<Account> account_by_name(const std::string& name) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
  return account_of(found);
}

bool has_authority(const Account& account, const std::string& group) {
  return is_root_or_member(account.name, account.uid, account.gid, group);
}

// The user and password of an HTTP Basic Authorization field ("Basic dXNlcjpwYXNz"), or none.
std::optional<std::pair<std::string, std::string>> basic_login(const char* field) {
  std::string_view text = field != nullptr ? field : "";
  constexpr std::string_view scheme = "basic ";
  if (text.size() <= scheme.size() || !equal_ignoring_case(text.substr(0, scheme.size()), scheme)) {
    return std::nullopt;
  }
  text.remove_prefix(scheme.size());
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  // libcups decodes the Base64; a login longer than the room here is cut, and then fails.
  char bytes[1024];
  int length = sizeof bytes;
  if (httpDecode64_2(bytes, &length, std::string(text).c_str()) == nullptr || length <= 0) {
    return std::nullopt;
  }
  const std::string decoded(bytes, static_cast<std::size_t>(length));
  const std::size_t colon = decoded.find(':');
  if (colon == std::string::npos || colon == 0) {
    return std::nullopt;
  }
  return std::make_pair(decoded.substr(0, colon), decoded.substr(colon + 1));
}

Authority refused(http_status_t status, std::string reason) {
  return Authority{status, std::move(reason)};
}

std::string members_of(const std::string& group) {
  return "root and the members of group " + group;
}

std::string login_of(const std::string& group) {
  return "root or of a member of group " + group;
}

// Whether the password is the user's: asked of the login helper where the server has one
// (-o login-socket), so that the server itself never reads the password hashes; otherwise
// checked with PAM here.
bool login_accepted(const std::string& user, const std::string& password) {
  if (!current_settings.login_socket.empty()) {
    return ask_login_helper(current_settings.login_socket,
                            {current_settings.login_service, user, password, ""});
  }
  return login_is_valid(current_settings.login_service, user, password);
}

Authority check(pappl_client_t* client, const std::string& group) {
  http_t* http = papplClientGetHTTP(client);
  http_addr_t* address = http != nullptr ? httpGetAddress(http) : nullptr;
  if (address == nullptr) {
    return refused(HTTP_STATUS_FORBIDDEN, "the connection has no address");
  }
  if (httpAddrFamily(address) == AF_LOCAL) {
    // The user of the process at the other end of the local socket, as the kernel says.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(httpGetFd(http), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
      return refused(HTTP_STATUS_FORBIDDEN, "the user of the local connection is unknown");
    }
    // The server's own user (one who runs a server of their own) may change it too: the
    // state file is theirs anyway.
    const std::optional<Account> account = account_by_uid(peer.uid);
    if (peer.uid == 0 || peer.uid == getuid() || (account && has_authority(*account, group))) {
      papplClientSetUsername(client, account ? account->name.c_str() : "root");
      return {};
    }
    return refused(HTTP_STATUS_FORBIDDEN,
                   "only " + members_of(group) + " may change the printer application; user " +
                       (account ? account->name : std::to_string(peer.uid)) + " is neither");
  }
  if (!httpAddrLocalhost(address)) {
    if (!current_settings.remote) {
      return refused(HTTP_STATUS_FORBIDDEN,
                     "administration from other hosts is off; to allow it over TLS with the "
                     "login of " +
                         login_of(group) +
                         ", start the server with -o remote-admin=yes, or administer it on "
                         "its own host");
    }
    if (!httpIsEncrypted(http)) {
      return refused(HTTP_STATUS_UPGRADE_REQUIRED,
                     "administration from other hosts needs TLS: use https:// or ipps://");
    }
  }
  const auto login = basic_login(httpGetField(http, HTTP_FIELD_AUTHORIZATION));
  if (!login) {
    return refused(HTTP_STATUS_UNAUTHORIZED, "it needs the login of " + login_of(group));
  }
  // Who is in the group is no secret: a user outside it is refused before its password is
  // asked after.
  const std::optional<Account> account = account_by_name(login->first);
  if (!account || !has_authority(*account, group)) {
    return refused(HTTP_STATUS_FORBIDDEN, "only " + members_of(group) +
                                              " may change the printer application; user " +
                                              printable_name(login->first) + " is neither");
  }
  if (!login_accepted(login->first, login->second)) {
    return refused(HTTP_STATUS_UNAUTHORIZED, "the login of user " + printable_name(login->first) +
                                                 " failed; it needs the login of " +
                                                 login_of(group));
  }
  papplClientSetUsername(client, account->name.c_str());
  return {};
}

// PAPPL's authentication callback, for its own checks of authority.
http_status_t authenticate(pappl_client_t* client, const char* group, gid_t, void*) {
  return client_authority(client, group).status;
}

}  // namespace

void set_admin_settings(pappl_system_t* system, const AdminSettings& settings) {
  current_settings = settings;
  papplSystemSetAdminGroup(system, current_settings.group.c_str());
  papplSystemSetAuthCallback(system, "Basic", authenticate, nullptr);
}

Authority client_authority(pappl_client_t* client, const char* group) {
  if (group == nullptr || *group == '\0') {
    return {};
  }
  Authority authority = check(client, group);
  if (authority.status != HTTP_STATUS_CONTINUE) {
    // A browser asks without a login first; only a refusal of one who tried is a warning.
    papplLogClient(
        client,
        authority.status == HTTP_STATUS_UNAUTHORIZED ? PAPPL_LOGLEVEL_INFO : PAPPL_LOGLEVEL_WARN,
        "A change was refused: %s.", authority.reason.c_str());
  }
  return authority;
}

Authority admin_authority(pappl_client_t* client) {
  return client_authority(client, current_settings.group.c_str());
}

bool is_administrator(pappl_client_t* client) {
  return RequestGrant::holds(client) ||
         check(client, current_settings.group).status == HTTP_STATUS_CONTINUE;
}

std::optional<std::string> verified_user(pappl_client_t* client) {
  http_t* http = papplClientGetHTTP(client);
  http_addr_t* address = http != nullptr ? httpGetAddress(http) : nullptr;
  if (address == nullptr) {
    return std::nullopt;
  }
  if (httpAddrFamily(address) == AF_LOCAL) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(httpGetFd(http), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
      return std::nullopt;
    }
    const std::optional<Account> account = account_by_uid(peer.uid);
    return account ? account->name : "uid " + std::to_string(peer.uid);
  }
  const auto login = basic_login(httpGetField(http, HTTP_FIELD_AUTHORIZATION));
  if (!login || !login_accepted(login->first, login->second)) {
    return std::nullopt;
  }
  return login->first;
}

std::string printable_name(const std::string& name) {
  std::string shown;
  for (const char letter : name) {
    if (letter >= ' ' && letter <= '~' && shown.size() < 64) {
      shown.push_back(letter);
    }
  }
  return shown;
}

RequestGrant::RequestGrant(pappl_client_t* client) {
  granted_client = client;
}

RequestGrant::~RequestGrant() {
  granted_client = nullptr;
}

bool RequestGrant::holds(pappl_client_t* client) {
  return client != nullptr && granted_client == client;
}

}  // namespace ppm2pcl::printer_app
