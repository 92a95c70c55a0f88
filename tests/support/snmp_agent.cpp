/*
 * Answers SNMP requests over UDP from an ordered map held in memory. The constructor binds the
 * socket and starts a thread that waits, receives, decodes, looks up and replies until the
 * destructor stops it. A test may change the map through set and erase_under meanwhile, because
 * they and the lookup take the same mutex.
 */
#include "support/snmp_agent.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "support/serving_thread.h"

namespace ppm2pcl::testing {

using printer_app::PduType;
using printer_app::SnmpMessage;

namespace {

constexpr std::int32_t no_such_name = 2;

}  // namespace

SnmpValue snmp_integer(std::int64_t number) {
  SnmpValue value;
  value.kind = SnmpValue::Kind::integer;
  value.number = number;
  return value;
}

SnmpValue snmp_octets(const std::string& octets) {
  SnmpValue value;
  value.kind = SnmpValue::Kind::octets;
  value.octets = octets;
  return value;
}

SnmpAgent::SnmpAgent(const std::string& address_text) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(161);
  inet_pton(AF_INET, address_text.c_str(), &address.sin_addr);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0) {
    problem_ = "cannot serve SNMP on " + address_text + ":161: " + std::strerror(errno);
    if (fd >= 0) {
      close(fd);
    }
    return;
  }
  // Set only once the socket is bound and the pipe exists, so serving() stays false after a
  // failure. The thread starts last because it reads both descriptors.
  socket_ = fd;
  thread_ = std::thread(&SnmpAgent::serve, this);
}

SnmpAgent::~SnmpAgent() {
  stop_serving(thread_, wake_, socket_);
}

void SnmpAgent::set(const Oid& name, const SnmpValue& value) {
  const std::lock_guard lock(mutex_);
  values_[name] = value;
}

void SnmpAgent::erase_under(const Oid& prefix) {
  const std::lock_guard lock(mutex_);
  std::erase_if(values_,
                [&](const auto& entry) { return printer_app::oid_under(entry.first, prefix); });
}

void SnmpAgent::serve() {
  for (;;) {
    if (!wait_for_socket(socket_, wake_[0])) {
      return;
    }
    std::string bytes(printer_app::largest_snmp_message, '\0');
    sockaddr_storage from{};
    socklen_t from_size = sizeof from;
    const ssize_t got = recvfrom(socket_, bytes.data(), bytes.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got < 0) {
      continue;
    }
    std::optional<SnmpMessage> request =
        printer_app::decode_snmp(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
    // Such a datagram gets no reply at all, so the asker sees silence rather than an error.
    if (!request || request->type == PduType::response || request->community != "public") {
      continue;
    }
    SnmpMessage reply = *request;
    reply.type = PduType::response;
    {
      // Held over all bindings, so one reply cannot mix values from before and after a change;
      // encoding and sending need no lock.
      const std::lock_guard lock(mutex_);
      for (std::size_t index = 0; index < reply.bindings.size(); ++index) {
        printer_app::VarBind& binding = reply.bindings[index];
        // A get needs the exact name; other request types take the first name after it in the
        // map's order. With A and B stored, get-next of A gives B, and of B finds nothing.
        const auto found = request->type == PduType::get ? values_.find(binding.name)
                                                         : values_.upper_bound(binding.name);
        if (found == values_.end()) {
          reply.error_status = no_such_name;
          reply.error_index = static_cast<std::int32_t>(index + 1);
          // Puts back the names and values as asked, dropping answers already filled in. If the
          // third binding fails, the index is 3, as it counts from 1, and the first two go back
          // unanswered.
          reply.bindings = request->bindings;
          break;
        }
        binding = {found->first, found->second};
      }
    }
    const std::string answer = printer_app::encode_snmp(reply);
    sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from),
           from_size);
  }
}

}  // namespace ppm2pcl::testing
