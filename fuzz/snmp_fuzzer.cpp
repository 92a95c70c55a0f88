// Fuzz target: a printer's SNMP answer, as the printer application reads it. Every input is
// either refused or read into a message that, written again and read back, is the same message.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "status/snmp_messages.h"

namespace {

using ppm2pcl::printer_app::SnmpMessage;

bool same(const SnmpMessage& left, const SnmpMessage& right) {
  if (left.community != right.community || left.type != right.type ||
      left.request_id != right.request_id || left.error_status != right.error_status ||
      left.error_index != right.error_index || left.bindings.size() != right.bindings.size()) {
    return false;
  }
  for (std::size_t index = 0; index < left.bindings.size(); ++index) {
    const auto& [name, value] = left.bindings[index];
    const auto& [other_name, other_value] = right.bindings[index];
    if (name != other_name || value.kind != other_value.kind ||
        value.octets != other_value.octets || value.oid != other_value.oid ||
        value.number != other_value.number) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<SnmpMessage> message = ppm2pcl::printer_app::decode_snmp(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!message) {
    return 0;
  }
  const std::optional<SnmpMessage> again =
      ppm2pcl::printer_app::decode_snmp(ppm2pcl::printer_app::encode_snmp(*message));
  if (!again || !same(*message, *again)) {
    std::abort();
  }
  return 0;
}
