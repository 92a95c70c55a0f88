// A network of the test's own for DNS-SD: a network namespace with a veth pair (10.232.0.1 on
// one end), a system bus of its own (a dbus-daemon on a socket in a folder under /tmp), and
// avahi's daemon inside the namespace on that bus, so that nothing is announced beyond the
// namespace. A server started there with bus_variable() in its environment advertises through
// that daemon, and browse() lists what the daemon finds, as a phone on the same network would.
// libdbus reads the bus's address once in a process: make one network for the process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ppm2pcl::testing {

// A service as DNS-SD resolves it: its instance name and its TXT record, key by key.
struct FoundService {
  std::string name;
  std::map<std::string, std::string> txt;
};

class DnssdNetwork {
 public:
  // Makes the namespace, the bus and the daemon; problem() says why where any of them failed.
  DnssdNetwork();
  ~DnssdNetwork();
  DnssdNetwork(const DnssdNetwork&) = delete;
  DnssdNetwork& operator=(const DnssdNetwork&) = delete;

  const std::string& problem() const { return problem_; }
  const std::string& network_namespace() const { return namespace_; }
  // "DBUS_SYSTEM_BUS_ADDRESS=unix:path=...", for the environment of a program that uses the bus.
  std::string bus_variable() const { return "DBUS_SYSTEM_BUS_ADDRESS=" + bus_address_; }
  // The daemon's output, for the report of a test that failed.
  std::string daemon_log() const;

  // Browses for services of `type` ("_ipp._tcp") and resolves each, until `done` is true of
  // what has been found once the daemon has listed what it knows, or `timeout` has passed;
  // returns what was found by then.
  std::vector<FoundService> browse(
      const std::string& type, std::chrono::seconds timeout,
      const std::function<bool(const std::vector<FoundService>&)>& done) const;

 private:
  std::string folder_;
  std::string namespace_;
  std::string bus_address_;
  std::string problem_;
  pid_t bus_ = -1;
  pid_t daemon_ = -1;
};

}  // namespace ppm2pcl::testing
