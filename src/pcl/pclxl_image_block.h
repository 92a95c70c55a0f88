// The data of a PCL XL ReadImage block: some rows of an image, in the shortest of the three
// exact codings that PCL XL class 2.1 has (JPEG, the fourth, loses detail):
// - none: each row, padded with zero bytes to a multiple of 4;
// - run length: the padded rows of the block one after another, PackBits-coded as one run, so
//   that a run may cross from one row into the next;
// - delta row: each row as its byte count (two bytes, low first) and its PCL method-3 coding
//   against the row above it, unpadded. Printers differ on the row that a block's first row is
//   coded against: some carry the last row of the block before on, some start from zeros. So
//   the first row of a block replaces every byte, and is right under either reading.
// A page goes to the printer in blocks of at most image_block_bytes of padded rows, so that a
// printer with little memory takes each block whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pcl/pclxl_stream.h"

namespace ppm2pcl::pclxl {

// The most bytes of padded rows that one block holds (one row at least, whatever its length).
inline constexpr std::size_t image_block_bytes = 64 * 1024;

// A row of `row_bytes` bytes padded to a multiple of 4, as none and run length send it.
inline std::size_t padded_row_bytes(std::size_t row_bytes) {
  return (row_bytes + 3) / 4 * 4;
}

// The rows of each block of an image whose rows hold `row_bytes` bytes.
int block_rows(std::size_t row_bytes);

struct ImageBlock {
  CompressMode mode = CompressMode::none;
  std::string data;
};

// The shortest coding of `count` rows of `row_bytes` bytes each, one after another at `rows`.
ImageBlock encode_image_block(const std::uint8_t* rows, std::size_t row_bytes, int count);

// Each coding on its own, for the tests and the fuzzer; the delta row coding is nothing where a
// row's coding would not fit its two-byte count.
std::string uncompressed_block(const std::uint8_t* rows, std::size_t row_bytes, int count);
std::string run_length_block(const std::uint8_t* rows, std::size_t row_bytes, int count);
bool delta_row_block(const std::uint8_t* rows, std::size_t row_bytes, int count, std::string* out);

}  // namespace ppm2pcl::pclxl
