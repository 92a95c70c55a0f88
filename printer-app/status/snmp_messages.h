// SNMP version 1 messages (RFC 1157), in the BER encoding that printers answer on UDP port 161:
//
//   SEQUENCE { INTEGER version (0), OCTET STRING community,
//              PDU [A0 get | A1 get-next | A2 response] {
//                INTEGER request-id, INTEGER error-status, INTEGER error-index,
//                SEQUENCE OF SEQUENCE { OBJECT IDENTIFIER name, value } } }
//
// A value is an INTEGER, an OCTET STRING, an OBJECT IDENTIFIER, NULL or one of the unsigned
// application types (IpAddress, Counter32, Gauge32, TimeTicks), which are read as numbers.
// Anything else, and every length that runs past its container, makes the message unreadable:
// a printer's answer arrives from the network, so nothing in it is trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ppm2pcl::printer_app {

using Oid = std::vector<std::uint32_t>;

// The longest object identifier read, in sub-identifiers. The Printer MIB's longest names
// have about 15.
inline constexpr std::size_t most_oid_parts = 64;

// The largest message read or written: the largest UDP datagram.
inline constexpr std::size_t largest_snmp_message = 65507;

enum class PduType : unsigned char { get = 0xa0, get_next = 0xa1, response = 0xa2 };

struct SnmpValue {
  enum class Kind { null, integer, octets, oid } kind = Kind::null;
  std::int64_t number = 0;  // integer, and the unsigned application types
  std::string octets;
  Oid oid;
};

struct VarBind {
  Oid name;
  SnmpValue value;
};

struct SnmpMessage {
  std::string community;
  PduType type = PduType::get;
  std::int32_t request_id = 0;
  std::int32_t error_status = 0;  // 2 is noSuchName: past the end of the agent's tree
  std::int32_t error_index = 0;
  std::vector<VarBind> bindings;
};

// The BER bytes of `message`, as version 1.
std::string encode_snmp(const SnmpMessage& message);

// The message in `bytes`, or nothing where it is not a well-formed version 1 message.
std::optional<SnmpMessage> decode_snmp(std::string_view bytes);

// Whether `name` lies under `prefix` (or is it).
bool oid_under(const Oid& name, const Oid& prefix);

}  // namespace ppm2pcl::printer_app
