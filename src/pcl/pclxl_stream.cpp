/*
 * Appends PCL XL's binary tokens to the job's string. An attribute goes out as a type tag, its
 * value and then its id, so callers write an operator's attributes first and op() after them.
 * Image bytes follow their operator through data().
 */
#include "pcl/pclxl_stream.h"

namespace ppm2pcl::pclxl {

// Low byte first, as open_job declares the data source: 600 (0x0258) goes out as 58 02.
void StreamWriter::two(std::uint16_t value) {
  byte(static_cast<std::uint8_t>(value & 0xFF));
  byte(static_cast<std::uint8_t>(value >> 8));
}

void StreamWriter::four(std::uint32_t value) {
  two(static_cast<std::uint16_t>(value & 0xFFFF));
  two(static_cast<std::uint16_t>(value >> 16));
}

void StreamWriter::id(Attribute attribute) {
  byte(static_cast<std::uint8_t>(Tag::attribute_id));
  byte(static_cast<std::uint8_t>(attribute));
}

void StreamWriter::ubyte(Attribute attribute, std::uint8_t value) {
  byte(static_cast<std::uint8_t>(Tag::ubyte));
  byte(value);
  id(attribute);
}

void StreamWriter::uint16(Attribute attribute, std::uint16_t value) {
  byte(static_cast<std::uint8_t>(Tag::uint16));
  two(value);
  id(attribute);
}

void StreamWriter::uint32(Attribute attribute, std::uint32_t value) {
  byte(static_cast<std::uint8_t>(Tag::uint32));
  four(value);
  id(attribute);
}

void StreamWriter::uint16_xy(Attribute attribute, std::uint16_t x, std::uint16_t y) {
  byte(static_cast<std::uint8_t>(Tag::uint16_xy));
  two(x);
  two(y);
  id(attribute);
}

void StreamWriter::sint16_xy(Attribute attribute, std::int16_t x, std::int16_t y) {
  byte(static_cast<std::uint8_t>(Tag::sint16_xy));
  // The cast keeps the two's-complement bits, so -2 is sent as FE FF.
  two(static_cast<std::uint16_t>(x));
  two(static_cast<std::uint16_t>(y));
  id(attribute);
}

void StreamWriter::ubyte_array(Attribute attribute, std::string_view bytes) {
  byte(static_cast<std::uint8_t>(Tag::ubyte_array));
  // The array's length carries a type tag of its own: a palette of 768 bytes has the count 00 03.
  byte(static_cast<std::uint8_t>(Tag::uint16));
  two(static_cast<std::uint16_t>(bytes.size()));
  out_.append(bytes);
  id(attribute);
}

void StreamWriter::op(Operator code) {
  byte(static_cast<std::uint8_t>(code));
}

void StreamWriter::data(std::string_view bytes) {
  // A length of up to 255 fits the one-byte form; 256 takes four bytes, 00 01 00 00.
  if (bytes.size() < 256) {
    byte(static_cast<std::uint8_t>(Tag::data_length_byte));
    byte(static_cast<std::uint8_t>(bytes.size()));
  } else {
    byte(static_cast<std::uint8_t>(Tag::data_length));
    four(static_cast<std::uint32_t>(bytes.size()));
  }
  out_.append(bytes);
}

}  // namespace ppm2pcl::pclxl
