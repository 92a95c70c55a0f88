/*
 * Carries one yes-or-no login question over a local stream socket, with both ends here. The asking
 * end connects, sends four NUL-ended fields and waits for one line; the answering end checks its
 * peer, reads the fields, has the login and then the group checked, and writes that line. Both
 * read through the same bounded loop, and a failure at either end comes out as a refusal.
 */
#include "access/login_helper.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "access/group_membership.h"
#include "access/login_check.h"

namespace ppm2pcl::printer_app {

namespace {

constexpr int answer_timeout_ms = 10000;

// Stores through a volatile pointer, since the compiler could drop plain writes to a string that
// is not read again.
void wipe(std::string& secret) {
  volatile char* bytes = secret.data();
  for (std::size_t at = 0; at < secret.size(); ++at) {
    bytes[at] = '\0';
  }
}

bool write_all(int connection, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL makes a closed peer an
    // error here instead of a SIGPIPE that ends the process.
    const ssize_t wrote = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Reads until `fields` NULs (or the answer's line end) have come, within the timeout.
bool read_until(int connection, std::string* bytes, char end, int count) {
  while (bytes->size() < max_question_bytes) {
    pollfd wait{connection, POLLIN, 0};
    if (poll(&wait, 1, answer_timeout_ms) != 1) {
      return false;
    }
    char buffer[512];
    const ssize_t got = read(connection, buffer, sizeof buffer);
    if (got <= 0) {
      return false;
    }
    bytes->append(buffer, static_cast<std::size_t>(got));
    int seen = 0;
    // Counts afresh over all bytes so far, because the ends may arrive spread over several reads.
    for (const char byte : *bytes) {
      seen += byte == end ? 1 : 0;
    }
    if (seen >= count) {
      return true;
    }
  }
  return false;
}

bool peer_may_ask(int connection) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    return false;
  }
  return peer.uid == 0 || (peer.uid >= first_dynamic_uid && peer.uid <= last_dynamic_uid);
}

}  // namespace

bool ask_login_helper(const std::string& socket_path, const LoginQuestion& question) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its final NUL as well, so one of exactly this size is refused.
  if (socket_path.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connection < 0) {
    return false;
  }
  std::string asked = question.service + '\0' + question.user + '\0' + question.password + '\0' +
                      question.group + '\0';
  std::string answer;
  const bool answered =
      asked.size() <= max_question_bytes &&
      connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      write_all(connection, asked) && read_until(connection, &answer, '\n', 1);
  wipe(asked);
  close(connection);
  // The whole answer must match: extra bytes after the line also count as no.
  return answered && answer == "yes\n";
}

void answer_login_question(int connection) {
  std::string asked;
  bool yes = false;
  if (peer_may_ask(connection) && read_until(connection, &asked, '\0', 4)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (int field = 0; field < 4; ++field) {
      // Four NULs are known to be there, so each find succeeds: "svc NUL ann NUL pw NUL NUL" gives
      // svc, ann, pw and an empty group.
      const std::size_t end = asked.find('\0', start);
      fields.push_back(asked.substr(start, end - start));
      start = end + 1;
    }
    yes = !fields[0].empty() && login_is_valid(fields[0], fields[1], fields[2]) &&
          (fields[3].empty() || is_root_or_member(fields[1], fields[3]));
    wipe(fields[2]);
  }
  wipe(asked);
  write_all(connection, yes ? "yes\n" : "no\n");
}

}  // namespace ppm2pcl::printer_app
