// An SNMP agent of the tests' own on port 161 of a loopback address, where PAPPL and the printer
// application ask a socket printer on that address for its state (binding the port needs root).
// It answers get and get-next from a table of names and values that a test sets, as the Printer
// MIB of a colour laser would.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "status/snmp_messages.h"

namespace ppm2pcl::testing {

using printer_app::Oid;
using printer_app::SnmpValue;

class SnmpAgent {
 public:
  // Binds port 161 of `address` at once; problem() says why where it cannot.
  explicit SnmpAgent(const std::string& address);
  ~SnmpAgent();
  SnmpAgent(const SnmpAgent&) = delete;
  SnmpAgent& operator=(const SnmpAgent&) = delete;

  bool serving() const { return socket_ >= 0; }
  const std::string& problem() const { return problem_; }

  void set(const Oid& name, const SnmpValue& value);
  // Drops every name under `prefix`: the rows of a table.
  void erase_under(const Oid& prefix);

 private:
  void serve();

  int socket_ = -1;
  int wake_[2] = {-1, -1};
  std::string problem_;
  std::mutex mutex_;
  std::map<Oid, SnmpValue> values_;
  std::thread thread_;
};

SnmpValue snmp_integer(std::int64_t number);
SnmpValue snmp_octets(const std::string& octets);

}  // namespace ppm2pcl::testing
