#include "support/pclxl_hand_streams.h"

#include <cstdint>

namespace ppm2pcl::testing {

namespace {

using Row = std::vector<std::uint8_t>;

// A job's bytes, written out as the format's description lays them down: each attribute a type
// tag, the value low byte first, 0xF8 and the attribute's id; then the operator's byte.
class Assembler {
 public:
  Assembler& ubyte(std::uint8_t value, std::uint8_t id) { return put({0xC0, value, 0xF8, id}); }
  Assembler& uint16(unsigned value, std::uint8_t id) {
    return put({0xC1, low(value), high(value), 0xF8, id});
  }
  Assembler& uint16_xy(unsigned x, unsigned y, std::uint8_t id) {
    return put({0xD1, low(x), high(x), low(y), high(y), 0xF8, id});
  }
  Assembler& sint16_xy(unsigned x, unsigned y, std::uint8_t id) {
    return put({0xD3, low(x), high(x), low(y), high(y), 0xF8, id});
  }
  // A ubyte array, its length a uint16.
  Assembler& array(const Row& bytes, std::uint8_t id) {
    put({0xC8, 0xC1, low(static_cast<unsigned>(bytes.size())),
         high(static_cast<unsigned>(bytes.size()))});
    put(bytes);
    return put({0xF8, id});
  }
  Assembler& op(std::uint8_t code) { return put({code}); }
  // An operator's data, its length a uint32.
  Assembler& data(const Row& bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    put({0xFA, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
         static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)});
    return put(bytes);
  }
  Assembler& put(const Row& bytes) {
    bytes_.append(bytes.begin(), bytes.end());
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  static std::uint8_t low(unsigned value) { return static_cast<std::uint8_t>(value & 0xFF); }
  static std::uint8_t high(unsigned value) { return static_cast<std::uint8_t>(value >> 8 & 0xFF); }

  std::string bytes_;
};

constexpr std::uint8_t
    // attributes
    palette_depth = 2,
    color_space = 3, palette_data = 6, media_destination = 36, media_size = 37, orientation = 40,
    simplex_page_mode = 52, duplex_page_mode = 53, duplex_page_side = 54, point = 76,
    color_depth = 98, block_height = 99, color_mapping = 100, compress_mode = 101,
    destination_size = 103, source_height = 107, source_width = 108, start_line = 109,
    data_org = 130, measure = 134, source_type = 136, units_per_measure = 137, error_report = 143,
    // operators
    begin_session = 0x41, end_session = 0x42, begin_page = 0x43, end_page = 0x44,
    open_data_source = 0x48, close_data_source = 0x49, set_color_space = 0x6A, set_cursor = 0x6B,
    begin_image = 0xB0, read_image = 0xB1, end_image = 0xB2;

// What makes one job: its page, colour space, image and blocks, each as bytes that a case may
// change.
struct JobParts {
  Row page = {0xC0, 0,          0xF8, orientation, 0xC0, 0,
              0xF8, media_size, 0xC0, 0,           0xF8, simplex_page_mode};
  int colours = 0;         // an indexed image's palette: this many colours; 0 for direct RGB
  std::uint8_t depth = 2;  // ColorDepth: 0 1 bit, 1 4 bits, 2 8 bits
  int width = 0, height = 0;
  bool with_height = true;
  struct Block {
    int start, count;
    std::uint8_t mode;
    Row data;
  };
  std::vector<Block> blocks;
};

// A job at 75 dots per inch of one letter page that holds one image at (40, 30).
std::string job_of(const JobParts& parts) {
  Assembler job;
  job.put({0x1B, '%', '-', '1', '2', '3', '4', '5', 'X'});
  for (const char c : std::string("@PJL ENTER LANGUAGE=PCLXL\n) HP-PCL XL;2;1;Comment hand\n")) {
    job.put({static_cast<std::uint8_t>(c)});
  }
  job.ubyte(0, measure).uint16_xy(75, 75, units_per_measure).ubyte(3, error_report);
  job.op(begin_session);
  job.ubyte(0, source_type).ubyte(1, data_org).op(open_data_source);
  job.put(parts.page).op(begin_page);
  job.ubyte(2, color_space);
  if (parts.colours > 0) {
    Row palette;
    for (int index = 0; index < parts.colours; ++index) {
      palette.push_back(static_cast<std::uint8_t>(index * 37));
      palette.push_back(static_cast<std::uint8_t>(255 - index));
      palette.push_back(static_cast<std::uint8_t>(index * 11));
    }
    job.ubyte(2, palette_depth).array(palette, palette_data);
  }
  job.op(set_color_space);
  job.sint16_xy(40, 30, point).op(set_cursor);
  job.ubyte(parts.colours > 0 ? 1 : 0, color_mapping).ubyte(parts.depth, color_depth);
  job.uint16(static_cast<unsigned>(parts.width), source_width);
  if (parts.with_height) {
    job.uint16(static_cast<unsigned>(parts.height), source_height);
  }
  job.uint16_xy(static_cast<unsigned>(parts.width), static_cast<unsigned>(parts.height),
                destination_size);
  job.op(begin_image);
  for (const JobParts::Block& block : parts.blocks) {
    job.uint16(static_cast<unsigned>(block.start), start_line)
        .uint16(static_cast<unsigned>(block.count), block_height)
        .ubyte(block.mode, compress_mode)
        .op(read_image)
        .data(block.data);
  }
  job.op(end_image).op(end_page).op(close_data_source).op(end_session);
  job.put({0x1B, '%', '-', '1', '2', '3', '4', '5', 'X'});
  return job.bytes();
}

// Two rows of three RGB pixels, each row padded to 12 bytes.
const Row rgb_rows = {0, 0, 0,   255, 0,   0,   0,  255, 0,  0, 0, 0,  //
                      0, 0, 255, 255, 255, 255, 10, 20,  30, 0, 0, 0};

JobParts rgb_image() {
  JobParts parts;
  parts.width = 3;
  parts.height = 2;
  parts.blocks = {{0, 2, 0, rgb_rows}};
  return parts;
}

// Two rows of eight pixels indexed by `bits` (0 1 bit, 1 4 bits, 2 8 bits) into `colours`.
JobParts indexed_image(std::uint8_t depth, int colours) {
  JobParts parts;
  parts.colours = colours;
  parts.depth = depth;
  parts.width = 8;
  parts.height = 2;
  const Row one_bit = {0xA5, 0, 0, 0, 0x3C, 0, 0, 0};
  const Row four_bits = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const Row eight_bits = {0, 1, 2, 3, 37, 38, 255, 254, 9, 9, 9, 9, 200, 201, 202, 203};
  parts.blocks = {{0, 2, 0, depth == 0 ? one_bit : depth == 1 ? four_bits : eight_bits}};
  return parts;
}

}  // namespace

std::vector<HandStream> pclxl_hand_streams() {
  std::vector<HandStream> streams;
  const auto add = [&](const char* what, const JobParts& parts, bool printable,
                       const char* problem = "") {
    streams.push_back({what, job_of(parts), printable, problem});
  };
  add("RGB, uncompressed, each row padded to 4 bytes", rgb_image(), true);
  add("indexed by 1 bit into 2 colours", indexed_image(0, 2), true);
  add("indexed by 4 bits into 16 colours", indexed_image(1, 16), true);
  add("indexed by 8 bits into 256 colours", indexed_image(2, 256), true);
  {
    // PackBits over the block's padded rows as one run of codes: 8 bytes as they are, 6 zeros
    // (the first row's last 4 and the second's first 2), 4 of 255, 3 as they are and 3 zeros.
    JobParts parts = rgb_image();
    parts.blocks[0].mode = 1;
    parts.blocks[0].data = {7, 0,    0,   0, 255, 0,  0,  0,    255, 0xFB,
                            0, 0xFD, 255, 2, 10,  20, 30, 0xFE, 0};
    add("RGB in run length that runs across rows", parts, true);
  }
  {
    // Each row its byte count and its delta from the row above (zeros for the first), unpadded:
    // 8 bytes replaced at offset 0, then 1 more right after them.
    JobParts parts = rgb_image();
    parts.blocks[0].mode = 3;
    parts.blocks[0].data = {11, 0, 0xE0, 0, 0, 0,   255, 0,   0,   0,  255, 0x00, 0,
                            11, 0, 0xE0, 0, 0, 255, 255, 255, 255, 10, 20,  0x00, 30};
    add("RGB in delta rows from a seed of zeros", parts, true);
  }
  {
    JobParts parts = rgb_image();
    parts.page = {0xC0, 0, 0xF8, orientation,       0xC0, 0, 0xF8, media_size,
                  0xC0, 2, 0xF8, media_destination, 0xC0, 1, 0xF8, duplex_page_mode,
                  0xC0, 1, 0xF8, duplex_page_side};
    add("the back of a long-edge sheet, to the face-up bin", parts, true);
  }
  add("indexed by 4 bits into 8 colours", indexed_image(1, 8), false,
      "not of 2, 16 or 256 colours");
  add("indexed by 8 bits into 39 colours", indexed_image(2, 39), false,
      "not of 2, 16 or 256 colours");
  add("indexed by 1 bit into 16 colours", indexed_image(0, 16), false, "one colour for each index");
  {
    JobParts parts = rgb_image();
    parts.page[0] = 0xC1;
    parts.page.insert(parts.page.begin() + 2, 0);
    add("an orientation of 16 bits", parts, false, "Orientation has the wrong type");
  }
  {
    JobParts parts = rgb_image();
    parts.depth = 3;
    add("a ColorDepth of 3", parts, false, "ColorDepth 3 is not one of its values");
  }
  {
    JobParts parts = rgb_image();
    parts.with_height = false;
    add("an image without its height", parts, false, "missing SourceHeight");
  }
  {
    JobParts parts = rgb_image();
    parts.blocks[0].data = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 10, 20, 30};
    add("uncompressed rows without their padding", parts, false,
        "an uncompressed block of the wrong size");
  }
  return streams;
}

}  // namespace ppm2pcl::testing
