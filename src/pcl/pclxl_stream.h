// The bytes of a PCL XL stream (PCL 6, protocol class 2.1), as a printer reads it once PJL has
// entered the language: after the header line, binary and low byte first. Each operator is one
// byte, preceded by its attributes; an attribute is a value (a tag that names its type, then
// its bytes) followed by the attribute's id (0xF8 and one byte). An operator's data, the rows of
// an image, follows it with its length (0xFA and four bytes, or 0xFB and one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ppm2pcl::pclxl {

// The line that opens the binary stream: binary, low byte first, class 2.1.
inline constexpr std::string_view stream_header = ") HP-PCL XL;2;1;Comment ppm2pcl\n";

enum class Operator : std::uint8_t {
  begin_session = 0x41,
  end_session = 0x42,
  begin_page = 0x43,
  end_page = 0x44,
  open_data_source = 0x48,
  close_data_source = 0x49,
  set_color_space = 0x6A,
  set_cursor = 0x6B,
  begin_image = 0xB0,
  read_image = 0xB1,
  end_image = 0xB2,
};

enum class Attribute : std::uint8_t {
  palette_depth = 2,
  color_space = 3,
  palette_data = 6,
  media_destination = 36,
  media_size = 37,
  media_source = 38,
  media_type = 39,
  orientation = 40,
  custom_media_size = 47,
  custom_media_size_units = 48,
  page_copies = 49,
  simplex_page_mode = 52,
  duplex_page_mode = 53,
  duplex_page_side = 54,
  point = 76,
  color_depth = 98,
  block_height = 99,
  color_mapping = 100,
  compress_mode = 101,
  destination_size = 103,
  source_height = 107,
  source_width = 108,
  start_line = 109,
  data_org = 130,
  measure = 134,
  source_type = 136,
  units_per_measure = 137,
  error_report = 143,
};

// The type tags of values.
enum class Tag : std::uint8_t {
  ubyte = 0xC0,
  uint16 = 0xC1,
  uint32 = 0xC2,
  sint16 = 0xC3,
  ubyte_array = 0xC8,
  uint16_xy = 0xD1,
  sint16_xy = 0xD3,
  attribute_id = 0xF8,
  data_length = 0xFA,
  data_length_byte = 0xFB,
};

// The enumerations that a raster job uses.
enum class ColorSpace : std::uint8_t { grey = 1, rgb = 2 };
enum class ColorMapping : std::uint8_t { direct = 0, indexed = 1 };
enum class ColorDepth : std::uint8_t { one_bit = 0, four_bits = 1, eight_bits = 2 };
enum class CompressMode : std::uint8_t { none = 0, run_length = 1, delta_row = 3 };
enum class Orientation : std::uint8_t { portrait = 0, landscape = 1 };
enum class DuplexBinding : std::uint8_t { horizontal = 0, vertical = 1 };
enum class DuplexSide : std::uint8_t { front = 0, back = 1 };
inline constexpr std::uint8_t measure_inch = 0;
inline constexpr std::uint8_t data_binary_low_byte_first = 1;
inline constexpr std::uint8_t source_default = 0;
inline constexpr std::uint8_t report_back_channel_and_error_page = 3;

// Appends PCL XL to a string of bytes.
class StreamWriter {
 public:
  explicit StreamWriter(std::string& out) : out_(out) {}

  // An attribute of each type: the value, then the id.
  void ubyte(Attribute id, std::uint8_t value);
  void uint16(Attribute id, std::uint16_t value);
  void uint32(Attribute id, std::uint32_t value);
  void uint16_xy(Attribute id, std::uint16_t x, std::uint16_t y);
  void sint16_xy(Attribute id, std::int16_t x, std::int16_t y);
  void ubyte_array(Attribute id, std::string_view bytes);
  void op(Operator code);
  // An operator's data: its length, then the bytes.
  void data(std::string_view bytes);

 private:
  void byte(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
  void two(std::uint16_t value);
  void four(std::uint32_t value);
  void id(Attribute attribute);

  std::string& out_;
};

}  // namespace ppm2pcl::pclxl
