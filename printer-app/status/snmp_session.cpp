/*
 * Reads a column of an agent's tree with one get-next request at a time. The constructor keeps the
 * first of the host's addresses that a socket connects to, ask() sends a question and waits for
 * the matching answer, and walk() puts each returned name into the next question. The socket and
 * the receive buffer are shared by all questions of a session, so they must be asked one after
 * another.
 */
#include "status/snmp_session.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace ppm2pcl::printer_app {

namespace {

constexpr const char* community = "public";
constexpr const char* snmp_port = "161";

std::int32_t random_request_id() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<std::int32_t>(1, INT32_MAX)(generator);
}

}  // namespace

SnmpSession::SnmpSession(const std::string& host, std::chrono::milliseconds timeout)
    : timeout_(timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), snmp_port, &hints, &found) != 0) {
    return;
  }
  // Connecting a UDP socket sends nothing, so success here does not show that an agent is
  // listening. If no address connects, socket_ stays -1 and ask() gives nothing.
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    const int fd = socket(address->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      continue;
    }
    if (connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
      socket_ = fd;
      break;
    }
    close(fd);
  }
  freeaddrinfo(found);
}

SnmpSession::~SnmpSession() {
  if (socket_ >= 0) {
    close(socket_);
  }
}

std::optional<SnmpMessage> SnmpSession::ask(const Oid& name) {
  if (socket_ < 0) {
    return std::nullopt;
  }
  SnmpMessage request;
  request.community = community;
  request.type = PduType::get_next;
  request.request_id = random_request_id();
  request.bindings.push_back({name, {}});
  const std::string bytes = encode_snmp(request);
  if (send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(bytes.size())) {
    return std::nullopt;
  }
  // One deadline covers the whole wait, so datagrams that do not match cannot stretch it.
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  std::string& answer = answer_;
  answer.resize(largest_snmp_message);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{socket_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      return std::nullopt;
    }
    // A closed port answers with an ICMP error, which the connected socket reports here.
    const ssize_t got = recv(socket_, answer.data(), answer.size(), 0);
    if (got < 0) {
      return std::nullopt;
    }
    std::optional<SnmpMessage> reply =
        decode_snmp(std::string_view(answer.data(), static_cast<std::size_t>(got)));
    // A late answer to an earlier question carries another id and is passed over.
    if (reply && reply->type == PduType::response && reply->request_id == request.request_id &&
        reply->community == community) {
      return reply;
    }
  }
}

std::optional<std::vector<VarBind>> SnmpSession::walk(const Oid& column) {
  std::vector<VarBind> rows;
  Oid name = column;
  while (rows.size() < most_walked_rows) {
    std::optional<SnmpMessage> reply = ask(name);
    // A missing answer discards the rows read so far, whereas the breaks below keep them.
    if (!reply) {
      return std::nullopt;
    }
    // noSuchName, or any other error: the agent has nothing after `name`.
    if (reply->error_status != 0 || reply->bindings.size() != 1) {
      break;
    }
    VarBind& row = reply->bindings.front();
    // Names compare part by part as numbers, so a row ending in 10 rises above one ending in 9.
    if (!oid_under(row.name, column) || row.name.size() == column.size() || row.name <= name) {
      break;
    }
    // The name is copied before the row is moved from, because the next question needs it.
    name = row.name;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace ppm2pcl::printer_app
