// The login helper: the one process that reads the system's password hashes, so that the
// server, whose Ghostscript renders every host's documents, never can. systemd starts it on a
// socket of its own for each connection (ppm2pcl-printer-app-login.socket, Accept=yes), in
// group shadow and confined. The server asks it one question a connection:
//
//   service NUL user NUL password NUL group NUL     (at most max_question_bytes in all)
//
// and it answers "yes\n" where PAM takes the password for the user under the service and, where
// a group is named, the user is root or a member of it; "no\n" otherwise. It answers only root
// and the users that systemd makes for services (DynamicUser), as the kernel reports its peer.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace ppm2pcl::printer_app {

struct LoginQuestion {
  std::string service;
  std::string user;
  std::string password;
  std::string group;  // empty: the login alone
};

inline constexpr std::size_t max_question_bytes = 4096;
// The users that systemd makes for DynamicUser services.
inline constexpr uid_t first_dynamic_uid = 61184;
inline constexpr uid_t last_dynamic_uid = 65519;

// Asks the helper at the local socket `socket`; false where it says no, and where it cannot be
// asked (no helper, no answer within 10 seconds).
bool ask_login_helper(const std::string& socket, const LoginQuestion& question);

// The helper's side: reads one question from the connection `connection` and answers it there.
void answer_login_question(int connection);

}  // namespace ppm2pcl::printer_app
