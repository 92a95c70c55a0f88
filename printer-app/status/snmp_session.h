// Questions to a printer's SNMP agent, over UDP to port 161 with the community "public", the
// way PAPPL asks its own. The socket is connected to the printer's address, so the kernel
// passes on only datagrams from there; an answer must also carry the request's random id and
// the community, and names must rise through a walk, so that a stray or hostile datagram
// neither answers a question nor keeps a walk going.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "status/snmp_messages.h"

namespace ppm2pcl::printer_app {

// The most rows that one walk reads: a printer's alert and supply tables have tens.
inline constexpr std::size_t most_walked_rows = 256;

class SnmpSession {
 public:
  // A session with the agent of `host` (a name or a numeric address), which waits `timeout`
  // for each answer. Opens nothing where the host does not resolve; every question then fails.
  SnmpSession(const std::string& host, std::chrono::milliseconds timeout);
  ~SnmpSession();
  SnmpSession(const SnmpSession&) = delete;
  SnmpSession& operator=(const SnmpSession&) = delete;

  // The rows under `column`, in the agent's order, by get-next from `column` until a name
  // leaves it: empty where the table is. Nothing where the agent did not answer in time, or
  // answered with what is not SNMP.
  std::optional<std::vector<VarBind>> walk(const Oid& column);

 private:
  std::optional<SnmpMessage> ask(const Oid& name);

  int socket_ = -1;
  std::chrono::milliseconds timeout_;
  std::string answer_;  // room for the largest datagram, kept from question to question
};

}  // namespace ppm2pcl::printer_app
