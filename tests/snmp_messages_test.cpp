// The SNMP messages that the printer application sends to a printer and reads back, against a
// request that PAPPL 1.3.1 itself sent (captured from the wire) and a table of damaged answers.
#include "status/snmp_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace ppm2pcl::printer_app {
namespace {

// Takes two hex digits a byte, so "3028" gives the bytes 0x30 and 0x28. A single digit left at the
// end is ignored, and std::stoi throws where a pair does not start with a hex digit.
std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
  }
  return bytes;
}

// PAPPL's get of hrPrinterDetectedErrorState.1, request id 1, community "public".
const std::string pappl_get = from_hex(
    "302802010004067075626c6963a01b0201010201000201003010300e060a2b0601020119030501020500");

TEST(SnmpMessages, ReadsAndWritesWhatPapplSends) {
  const std::optional<SnmpMessage> message = decode_snmp(pappl_get);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->community, "public");
  EXPECT_EQ(message->type, PduType::get);
  EXPECT_EQ(message->request_id, 1);
  ASSERT_EQ(message->bindings.size(), 1u);
  // The first content byte of an encoded name holds two parts: 0x2b is 43 = 1 * 40 + 3, hence 1,
  // 3. The other bytes here are below 0x80 and give one part each.
  EXPECT_EQ(message->bindings[0].name, (Oid{1, 3, 6, 1, 2, 1, 25, 3, 5, 1, 2}));
  EXPECT_EQ(message->bindings[0].value.kind, SnmpValue::Kind::null);
  // Equality with the captured bytes also pins the forms that the encoder chooses, such as
  // one-byte lengths and integers of the fewest bytes.
  EXPECT_EQ(encode_snmp(*message), pappl_get);
}

TEST(SnmpMessages, ValuesComeBackAsTheyWent) {
  SnmpMessage message;
  message.community = "public";
  message.type = PduType::response;
  message.request_id = INT32_MAX;
  message.error_status = 2;
  message.error_index = 1;
  // The numbers sit where the encoded width or the sign changes: 127 fits in one byte, but 128
  // needs a leading zero byte because the top bit is the sign. -129 is the first negative number
  // that needs two bytes, and the last two are the ends of the 32-bit range.
  for (const std::int64_t number : {0LL, 127LL, 128LL, -1LL, -129LL, 2147483647LL, -2147483648LL}) {
    SnmpValue value;
    value.kind = SnmpValue::Kind::integer;
    value.number = number;
    message.bindings.push_back({{1, 3, 6, 1, 2, 1, 43, 11, 1, 1, 9, 1, 1}, value});
  }
  SnmpValue text;
  text.kind = SnmpValue::Kind::octets;
  text.octets = std::string(300, 'x');  // a length of two bytes
  // The first two parts share one number, 2 * 40 + 999 = 1079, which takes two base-128 digits.
  // 4294967295 is the largest 32-bit part and takes five.
  message.bindings.push_back({{2, 999, 4294967295u}, text});
  SnmpValue name;
  name.kind = SnmpValue::Kind::oid;
  name.oid = {1, 3, 6, 1, 4, 1, 11, 2, 3, 9, 1};
  message.bindings.push_back({{1, 3}, name});
  const std::optional<SnmpMessage> read = decode_snmp(encode_snmp(message));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->request_id, message.request_id);
  EXPECT_EQ(read->error_status, 2);
  EXPECT_EQ(read->error_index, 1);
  // The loop below indexes both lists, so a different count must end the test here.
  ASSERT_EQ(read->bindings.size(), message.bindings.size());
  for (std::size_t index = 0; index < message.bindings.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(read->bindings[index].name, message.bindings[index].name);
    EXPECT_EQ(read->bindings[index].value.number, message.bindings[index].value.number);
    EXPECT_EQ(read->bindings[index].value.octets, message.bindings[index].value.octets);
    EXPECT_EQ(read->bindings[index].value.oid, message.bindings[index].value.oid);
  }
}

// A tag, its length (short or two-byte form) and its content, written here by hand.
std::string tlv(unsigned char tag, const std::string& content) {
  std::string out(1, static_cast<char>(tag));
  if (content.size() < 0x80) {
    out += static_cast<char>(content.size());
  } else {
    // 0x82 says that two length bytes follow, high byte first: 300 becomes 0x01 0x2c. This form
    // reaches up to 65535 bytes of content.
    out += "\x82";
    out += static_cast<char>(content.size() >> 8);
    out += static_cast<char>(content.size() & 0xff);
  }
  return out + content;
}

// A get request of id 1 around one binding's bytes.
std::string get_request(const std::string& binding) {
  // From the outside in: the version (0 is SNMPv1), the community, then the get request 0xa0 with
  // its id, error status, error index and a list of one binding. The zero bytes are built with
  // std::string(1, '\0') because a literal "\0" would convert to an empty string.
  return tlv(0x30,
             tlv(0x02, std::string(1, '\0')) + tlv(0x04, "public") +
                 tlv(0xa0, tlv(0x02, "\x01") + tlv(0x02, std::string(1, '\0')) +
                               tlv(0x02, std::string(1, '\0')) + tlv(0x30, tlv(0x30, binding))));
}

TEST(SnmpMessages, DamagedMessagesAreRefused) {
  // The request has 42 bytes, so this tries the lengths 0 to 41. The whole request is accepted in
  // the first test.
  for (std::size_t length = 0; length < pappl_get.size(); ++length) {
    EXPECT_FALSE(decode_snmp(pappl_get.substr(0, length))) << "cut to " << length;
  }
  const std::string name = tlv(0x06, "\x2b\x06\x01");
  const std::string null = tlv(0x05, "");
  // 0x2b stands for two parts and each 0x01 for one more, which makes exactly most_oid_parts. One
  // further 0x01 in the table below goes over the limit.
  const std::string longest_name = "\x2b" + std::string(most_oid_parts - 2, '\x01');
  // These two undamaged requests must pass first. Otherwise a mistake in get_request or tlv would
  // make the refusals below succeed for the wrong reason.
  ASSERT_TRUE(decode_snmp(get_request(tlv(0x06, longest_name) + null)));
  ASSERT_TRUE(decode_snmp(get_request(name + null)));
  // The rows cut from pappl_get rely on its layout. Bytes 0 and 1 are the outer tag and length:
  // 0x29 claims 41 bytes where 40 follow. Bytes 2 to 4 are the version, whose value 1 means 2c.
  // Byte 13 is the request's tag, where 0xa3 means set instead of get. The other rows wrap one bad
  // binding in an otherwise good request.
  const struct {
    const char* what;
    std::string bytes;
  } damaged[] = {
      {"bytes after the message", pappl_get + std::string(1, '\0')},
      {"the indefinite length", "\x30\x80" + pappl_get.substr(2)},
      {"a length past the message", "\x30\x29" + pappl_get.substr(2)},
      {"version 2c", "\x30\x28\x02\x01\x01" + pappl_get.substr(5)},
      {"a set request", pappl_get.substr(0, 13) + "\xa3" + pappl_get.substr(14)},
      {"a name of too many parts", get_request(tlv(0x06, longest_name + "\x01") + null)},
      {"a sub-identifier of six digits",
       get_request(tlv(0x06, "\x2b\x81\x80\x80\x80\x80\x00") + null)},
      {"a name that does not end", get_request(tlv(0x06, "\x2b\x82") + null)},
      {"an empty name", get_request(tlv(0x06, "") + null)},
      {"an integer of six bytes", get_request(name + tlv(0x02, std::string(6, '\x01')))},
      {"a Counter32 of more than 32 bits",
       get_request(name + tlv(0x41, std::string("\xd1\x68\x01\x00\x2a", 5)))},
      {"an empty integer", get_request(name + tlv(0x02, ""))},
      {"a null with content", get_request(name + tlv(0x05, "x"))},
      {"a value of an unknown type", get_request(name + tlv(0x61, ""))},
      {"a binding without a value", get_request(name)},
      {"a binding of three parts", get_request(name + null + null)},
  };
  for (const auto& [what, bytes] : damaged) {
    EXPECT_FALSE(decode_snmp(bytes)) << what;
  }
}

}  // namespace
}  // namespace ppm2pcl::printer_app
