// The data of a PCL XL ReadImage block: some rows of an image, in the shortest of the three
// exact codings that PCL XL class 2.1 has (JPEG, the fourth, loses detail):
// - none: each row, padded with zero bytes to a multiple of 4;
// - run length: the padded rows of the block one after another, PackBits-coded as one run, so
//   that a run may cross from one row into the next;
// - delta row: each row as its byte count (two bytes, low first) and its PCL method-3 coding
//   against the row above it, unpadded, with long offsets (delta_row_full.h), so that a row
//   like the one above it costs its two count bytes. Printers differ on the row that a block's
//   first row is coded against: some carry the last row of the block before on, some start
//   from zeros, and a printer that carries it on may keep the last row that a delta-row block
//   set rather than the row above. So the first row of a block leaves alone only the bytes
//   that are 0 in it and in every row it may be read against, and replaces every other: it is
//   right under each reading. At the top of the image all of them are zeros.
// A page goes to the printer in blocks of at most image_block_bytes of data each (a row that
// alone takes more is a block of its own), so that a printer with little memory takes each block
// whole. Where a block ends is chosen for the smallest job: a band of rows is split into blocks
// of rows that code alike, each block's coding costing its header and, for delta row, its first
// row coded as above (plan_blocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pcl/pclxl_stream.h"
#include "tesarn/memory.h"

namespace ppm2pcl::pclxl {

// The most bytes of data that one block holds, where its rows allow.
inline constexpr std::size_t image_block_bytes = 64 * 1024;
// The rows that the writer holds at once to choose its blocks among: about this many bytes.
inline constexpr std::size_t image_band_bytes = 4 * 1024 * 1024;

// A row of `row_bytes` bytes padded to a multiple of 4, as none and run length send it.
inline std::size_t padded_row_bytes(std::size_t row_bytes) {
  return (row_bytes + 3) / 4 * 4;
}

// The rows of each band of an image whose rows hold `row_bytes` bytes.
int band_rows(std::size_t row_bytes);

// One block of a band: its first row, its number of rows, the coding that the plan found
// shortest, and the least that each coding of the block can take (by CompressMode: none, run
// length and delta row), which a block's coding uses to skip a coding that cannot win.
struct BlockSpan {
  int first = 0;
  int count = 0;
  CompressMode mode = CompressMode::none;
  std::size_t least_none = 0;
  std::size_t least_run_length = 0;
  std::size_t least_delta_row = 0;
};

struct ImageBlock {
  CompressMode mode = CompressMode::none;
  std::string data;
};

// The bytes that a coding, or a band of rows, is written into: room that grows as a block needs
// it and is neither zeroed nor given back, so that a page's blocks touch only the memory they
// write. It is mapped from the system (tesarn::mapped_block), in huge pages where it is large:
// a band's first page faults cost more than its planning.
class CodingRoom {
 public:
  // Room for at least n bytes, keeping the first `kept` of those already written.
  std::uint8_t* room(std::size_t n, std::size_t kept = 0);
  std::uint8_t* data() { return static_cast<std::uint8_t*>(block_.data()); }
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(block_.data()); }

 private:
  tesarn::mapped_block block_;
};

// The delta-row coding of each row of a band against the row above it, as the plan made it in
// counting its length, for a delta-row block to take rather than code the row again; a row that
// repeats the row above, or whose coding the plan did not finish (it was too long to win), has
// none.
struct PlannedDeltaRows {
  static constexpr std::size_t none = SIZE_MAX;
  std::vector<std::size_t> offsets;  // of each row's coding in `room`; none for no coding
  std::vector<std::size_t> lengths;
  CodingRoom room;
};

// The blocks of `count` rows of `row_bytes` bytes each at `rows`, `above` the row before the
// first (nullptr at the top of the image), in order. Where `delta_rows` is given, the rows'
// delta-row codings are kept in it.
std::vector<BlockSpan> plan_blocks(const std::uint8_t* rows, std::size_t row_bytes, int count,
                                   const std::uint8_t* above,
                                   PlannedDeltaRows* delta_rows = nullptr);

// Codes an image's blocks in buffers of its own, kept from one block to the next, so that the
// blocks of a page take their memory once.
class BlockCoder {
 public:
  // The shortest coding of the block that `plan` spans, trying only the codings that the plan's
  // least figures leave a chance of winning, the plan's own first; `above` as for
  // encode_image_block. A delta-row coding takes the rows after the first from `delta_rows`,
  // where the plan kept them; the block's first row is row `band_row` of the band planned. The
  // coding's bytes are data(), until the next block or until the rows change: rows that none sends
  // as they are stay where they are.
  CompressMode code(const std::uint8_t* rows, std::size_t row_bytes, const BlockSpan& plan,
                    const std::uint8_t* above, const PlannedDeltaRows* delta_rows = nullptr,
                    int band_row = 0);
  std::string_view data() const {
    return {reinterpret_cast<const char*>(best_bytes_), best_length_};
  }

 private:
  CodingRoom padded_;                         // the block's rows, padded, for run length
  CodingRoom trial_;                          // the coding being tried
  CodingRoom best_;                           // the shortest so far
  const std::uint8_t* best_bytes_ = nullptr;  // in best_, or the rows themselves
  std::size_t best_length_ = 0;
};

// The shortest coding of `count` rows of `row_bytes` bytes each, one after another at `rows`;
// `above` holds a byte that is not 0 wherever a row that the first may be read against has
// one (see first_row_seed), or is nullptr where all of them are zeros.
ImageBlock encode_image_block(const std::uint8_t* rows, std::size_t row_bytes, int count,
                              const std::uint8_t* above);

// Each coding on its own: its bytes go into `out`, and its length comes back. Run length codes the
// padded rows, which it keeps in `padded`, and stops once it reaches `limit` bytes; delta row is
// nothing where a row's coding would not fit its two-byte count, or once the block reaches `limit`
// bytes.
std::size_t uncompressed_block(const std::uint8_t* rows, std::size_t row_bytes, int count,
                               CodingRoom* out);
// Copies a row of `row_bytes` bytes to `out`, followed by zeros up to `padded` bytes.
void copy_padded_row(const std::uint8_t* row, std::size_t row_bytes, std::size_t padded,
                     std::uint8_t* out);
std::size_t run_length_block(const std::uint8_t* rows, std::size_t row_bytes, int count,
                             CodingRoom* padded, CodingRoom* out, std::size_t limit = SIZE_MAX);
std::optional<std::size_t> delta_row_block(const std::uint8_t* rows, std::size_t row_bytes,
                                           int count, const std::uint8_t* above, CodingRoom* out,
                                           std::size_t limit = SIZE_MAX,
                                           const PlannedDeltaRows* delta_rows = nullptr,
                                           int band_row = 0);

// The seed row that a block's first row is coded against so that it is right whether the
// printer starts from zeros or from any row whose bytes are 0 where `above`'s are (nullptr:
// from zeros alone).
void first_row_seed(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                    std::uint8_t* seed);

}  // namespace ppm2pcl::pclxl
