/*
 * Turns an SnmpMessage into nested BER elements and back. Encoding works from the inside out,
 * because an element's length must be known before its header can be written: bindings first, then
 * the PDU, then the body. Decoding goes the other way: take() cuts one element off the front of a
 * view and moves the view on, so the order of the calls is the order of the fields, and bytes left
 * over in a container count as an error. The views point into the caller's bytes; what the message
 * keeps is copied out of them. A failure at any depth gives up the whole message.
 */
#include "status/snmp_messages.h"

#include <algorithm>

namespace ppm2pcl::printer_app {

namespace {

enum Tag : unsigned char {
  integer_tag = 0x02,
  octets_tag = 0x04,
  null_tag = 0x05,
  oid_tag = 0x06,
  sequence_tag = 0x30,
  ip_address_tag = 0x40,
  counter_tag = 0x41,
  gauge_tag = 0x42,
  time_ticks_tag = 0x43,
  // Version 2's "no such object", "no such instance" and "end of MIB view", which some agents
  // send to a version 1 request: read as no value.
  no_such_object_tag = 0x80,
  end_of_view_tag = 0x82,
};

// A length below 128 is its own single byte. A longer one takes a byte with the high bit set and
// the number of length bytes, then the length from its highest byte down: 300 is 0x012c, written
// 82 01 2c.
void put_length(std::string& out, std::size_t length) {
  if (length < 0x80) {
    out += static_cast<char>(length);
    return;
  }
  std::string bytes;
  for (; length > 0; length >>= 8) {
    bytes.insert(bytes.begin(), static_cast<char>(length & 0xff));
  }
  out += static_cast<char>(0x80 | bytes.size());
  out += bytes;
}

void put(std::string& out, unsigned char tag, const std::string& content) {
  out += static_cast<char>(tag);
  put_length(out, content.size());
  out += content;
}

std::string integer_content(std::int64_t value) {
  std::string bytes;
  // Two's complement, shortest form: stop once the rest is the sign of the last byte.
  for (;;) {
    const auto byte = static_cast<unsigned char>(value & 0xff);
    bytes.insert(bytes.begin(), static_cast<char>(byte));
    value >>= 8;
    // 128 gives 0x80 first, whose high bit would read as a minus sign, so the loop goes round once
    // more and the result is 00 80; -128 ends at the single byte 80.
    if ((value == 0 && (byte & 0x80) == 0) || (value == -1 && (byte & 0x80) != 0)) {
      return bytes;
    }
  }
}

std::string oid_content(const Oid& oid) {
  std::string bytes;
  for (std::size_t index = 0; index < oid.size(); ++index) {
    std::uint64_t part = oid[index];
    // The first two parts share one number, 40 times the first plus the second, so 1.3 becomes 43;
    // the extra step skips the part already used. A lone first part is written as if a 0 followed
    // it.
    if (index == 0) {
      part = part * 40 + (oid.size() > 1 ? oid[1] : 0);
      ++index;
    }
    // Groups of seven bits are made from the lowest up and inserted at the front; each byte but
    // the last carries the high bit. 311 is 2 * 128 + 55, written 82 37.
    std::string digits(1, static_cast<char>(part & 0x7f));
    for (part >>= 7; part > 0; part >>= 7) {
      digits.insert(digits.begin(), static_cast<char>(0x80 | (part & 0x7f)));
    }
    bytes += digits;
  }
  return bytes;
}

// Numbers go out as INTEGER whatever type they were read as, since SnmpValue does not keep the
// difference between a counter, a gauge and an integer.
std::string value_bytes(const SnmpValue& value) {
  std::string out;
  switch (value.kind) {
    case SnmpValue::Kind::integer:
      put(out, integer_tag, integer_content(value.number));
      break;
    case SnmpValue::Kind::octets:
      put(out, octets_tag, value.octets);
      break;
    case SnmpValue::Kind::oid:
      put(out, oid_tag, oid_content(value.oid));
      break;
    case SnmpValue::Kind::null:
      put(out, null_tag, "");
      break;
  }
  return out;
}

// Reads one tag-length-value from the front of `in`, within its bounds.
struct Element {
  unsigned char tag = 0;
  std::string_view content;
};

// On success `in` starts just after the element; on failure it is left as it was. The content is a
// view into the same bytes and must not outlive them.
std::optional<Element> take(std::string_view& in) {
  if (in.size() < 2) {
    return std::nullopt;
  }
  const auto tag = static_cast<unsigned char>(in[0]);
  std::size_t length = static_cast<unsigned char>(in[1]);
  std::size_t header = 2;
  if (length >= 0x80) {
    // The long form, of at most 3 bytes: no message is larger than a UDP datagram. The
    // indefinite form (0x80) is not BER's definite encoding, which SNMP requires.
    const std::size_t count = length & 0x7f;
    // The count is checked against the bytes present before any of them is read.
    if (count == 0 || count > 3 || in.size() < 2 + count) {
      return std::nullopt;
    }
    length = 0;
    for (std::size_t index = 0; index < count; ++index) {
      length = length << 8 | static_cast<unsigned char>(in[2 + index]);
    }
    header += count;
  }
  // The subtraction cannot wrap: the checks above leave at least `header` bytes in `in`.
  if (length > in.size() - header) {
    return std::nullopt;
  }
  Element element{tag, in.substr(header, length)};
  in.remove_prefix(header + length);
  return element;
}

std::optional<std::int64_t> read_integer(std::string_view content, bool is_unsigned) {
  // Up to 5 bytes: a 32-bit unsigned value with its leading zero; no unsigned value of the
  // protocol is wider than 32 bits.
  if (content.empty() || content.size() > 5 ||
      (is_unsigned && content.size() == 5 && content[0] != '\0')) {
    return std::nullopt;
  }
  // Starting from -1 fills the upper bits with ones, so a signed ff 7f comes out as -129. An
  // unsigned value starts from 0 whatever its top bit, so ff ff ff ff is 4294967295.
  std::int64_t value = is_unsigned ? 0 : (static_cast<unsigned char>(content[0]) & 0x80 ? -1 : 0);
  for (const char byte : content) {
    value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << 8) |
            static_cast<unsigned char>(byte);
  }
  return value;
}

// Five bytes of content can exceed 32 bits, so the range is tested before the value is narrowed. A
// refused element has already been taken from `in`, so a caller has to give up rather than try it
// as another type.
std::optional<std::int32_t> read_int32(std::string_view& in) {
  const std::optional<Element> element = take(in);
  if (!element || element->tag != integer_tag) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> value = read_integer(element->content, false);
  if (!value || *value < INT32_MIN || *value > INT32_MAX) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*value);
}

std::optional<Oid> read_oid(std::string_view content) {
  Oid oid;
  std::uint64_t part = 0;
  std::size_t digits = 0;
  for (const char byte : content) {
    part = part << 7 | (static_cast<unsigned char>(byte) & 0x7f);
    // The limit lies 80 above 32 bits because the first number may hold 2 * 40 plus a full 32-bit
    // second part. Testing at each byte also keeps `part` from overflowing.
    if (++digits > 5 || part > UINT32_MAX + std::uint64_t{80}) {
      return std::nullopt;
    }
    if ((static_cast<unsigned char>(byte) & 0x80) != 0) {
      continue;
    }
    if (oid.empty()) {
      // Below 80 the number splits by 40, so 43 gives 1 and 3. From 80 on the first part is 2 and
      // the rest is the second, so 120 gives 2 and 40.
      const std::uint64_t first = part < 80 ? part / 40 : 2;
      oid.push_back(static_cast<std::uint32_t>(first));
      part -= first * 40;
    }
    if (part > UINT32_MAX || oid.size() >= most_oid_parts) {
      return std::nullopt;
    }
    oid.push_back(static_cast<std::uint32_t>(part));
    part = 0;
    digits = 0;
  }
  // Digits left over mean that the last byte still announced another one.
  if (oid.empty() || digits != 0) {
    return std::nullopt;
  }
  return oid;
}

// A null value and no value differ: the first is an SnmpValue of kind null, the second means
// unreadable content, on which decode_snmp refuses the message.
std::optional<SnmpValue> read_value(const Element& element) {
  SnmpValue value;
  switch (element.tag) {
    case integer_tag:
    case counter_tag:
    case gauge_tag:
    case time_ticks_tag: {
      const std::optional<std::int64_t> number =
          read_integer(element.content, element.tag != integer_tag);
      if (!number) {
        return std::nullopt;
      }
      value.kind = SnmpValue::Kind::integer;
      value.number = *number;
      return value;
    }
    case octets_tag:
    case ip_address_tag:
      value.kind = SnmpValue::Kind::octets;
      // An IP address is kept as its raw bytes too, not as a number.
      value.octets = element.content;
      return value;
    case oid_tag: {
      std::optional<Oid> oid = read_oid(element.content);
      if (!oid) {
        return std::nullopt;
      }
      value.kind = SnmpValue::Kind::oid;
      value.oid = std::move(*oid);
      return value;
    }
    case null_tag:
      return element.content.empty() ? std::optional(value) : std::nullopt;
    default:
      // The range also takes in 0x81, the tag between the two named ones.
      if (element.tag >= no_such_object_tag && element.tag <= end_of_view_tag &&
          element.content.empty()) {
        return value;
      }
      return std::nullopt;
  }
}

}  // namespace

std::string encode_snmp(const SnmpMessage& message) {
  std::string bindings;
  for (const VarBind& binding : message.bindings) {
    std::string pair;
    put(pair, oid_tag, oid_content(binding.name));
    pair += value_bytes(binding.value);
    put(bindings, sequence_tag, pair);
  }
  std::string pdu;
  put(pdu, integer_tag, integer_content(message.request_id));
  put(pdu, integer_tag, integer_content(message.error_status));
  put(pdu, integer_tag, integer_content(message.error_index));
  put(pdu, sequence_tag, bindings);
  std::string body;
  put(body, integer_tag, integer_content(0));
  put(body, octets_tag, message.community);
  // The PduType values are the BER tags themselves, so the cast is the whole translation.
  put(body, static_cast<unsigned char>(message.type), pdu);
  std::string out;
  put(out, sequence_tag, body);
  return out;
}

std::optional<SnmpMessage> decode_snmp(std::string_view bytes) {
  if (bytes.size() > largest_snmp_message) {
    return std::nullopt;
  }
  const std::optional<Element> whole = take(bytes);
  if (!whole || whole->tag != sequence_tag || !bytes.empty()) {
    return std::nullopt;
  }
  std::string_view body = whole->content;
  // All three reads run before any is checked; a failed one gives an empty result, which the
  // condition below catches whatever the later reads found.
  const std::optional<std::int32_t> version = read_int32(body);
  const std::optional<Element> community = take(body);
  const std::optional<Element> pdu = take(body);
  // An empty optional is unequal to 0, so an unreadable version fails here just as a wrong one
  // does.
  if (version != 0 || !community || community->tag != octets_tag || !pdu || !body.empty()) {
    return std::nullopt;
  }
  SnmpMessage message;
  message.community = community->content;
  // The tag is tested before the cast, so `type` holds one of the three named values.
  if (pdu->tag != static_cast<unsigned char>(PduType::get) &&
      pdu->tag != static_cast<unsigned char>(PduType::get_next) &&
      pdu->tag != static_cast<unsigned char>(PduType::response)) {
    return std::nullopt;
  }
  message.type = static_cast<PduType>(pdu->tag);
  std::string_view fields = pdu->content;
  const std::optional<std::int32_t> request_id = read_int32(fields);
  const std::optional<std::int32_t> error_status = read_int32(fields);
  const std::optional<std::int32_t> error_index = read_int32(fields);
  const std::optional<Element> list = take(fields);
  if (!request_id || !error_status || !error_index || !list || list->tag != sequence_tag ||
      !fields.empty()) {
    return std::nullopt;
  }
  message.request_id = *request_id;
  message.error_status = *error_status;
  message.error_index = *error_index;
  // An empty list is accepted and leaves no bindings. Each element taken is at least two bytes
  // long, so `rest` shrinks and the loop ends.
  for (std::string_view rest = list->content; !rest.empty();) {
    const std::optional<Element> pair = take(rest);
    if (!pair || pair->tag != sequence_tag) {
      return std::nullopt;
    }
    std::string_view inside = pair->content;
    const std::optional<Element> name = take(inside);
    const std::optional<Element> value = take(inside);
    if (!name || name->tag != oid_tag || !value || !inside.empty()) {
      return std::nullopt;
    }
    std::optional<Oid> oid = read_oid(name->content);
    std::optional<SnmpValue> read = read_value(*value);
    if (!oid || !read) {
      return std::nullopt;
    }
    message.bindings.push_back({std::move(*oid), std::move(*read)});
  }
  return message;
}

// The size is compared first because std::equal reads as many parts of `name` as `prefix` has.
// Parts match whole: 1.3.60 is not under 1.3.6.
bool oid_under(const Oid& name, const Oid& prefix) {
  return name.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin());
}

}  // namespace ppm2pcl::printer_app
