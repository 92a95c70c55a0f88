// Delta-row compression, PCL method 3.
//
// A method-3 row describes the new row as changes to the seed row, the row that the printer
// holds from the previous transfer. It is a sequence of commands, each a command byte and
// 1 to 8 replacement bytes: bits 7-5 of the command byte hold the number of replacement bytes
// minus one, bits 4-0 the offset, the number of seed bytes left as they are since the end of
// the previous replacement (or the start of the row). Bytes after the last replacement stay
// as in the seed row, so a transfer of length 0 repeats it. The encoder writes offsets 0 to 30
// only (31 would announce further offset bytes): after 30 bytes left alone the next byte is
// replaced whatever its value. Every command carries at least one byte, so an encoding is
// never longer than twice the row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "job_settings.h"
#include "tesarn/memory.h"

namespace ppm2pcl {

// Writes the method-3 encoding of `row` against `seed` (both n bytes) into `out`, which has
// room for 2n bytes, and returns its length. The encoding opens with byte 0 even when it
// equals the seed byte. When the encoding reaches `limit` bytes the work stops and a length
// of at least `limit` comes back: a caller that only wants encodings shorter than the row
// passes n and need not finish longer ones.
std::size_t encode_delta_row(const std::uint8_t* row, const std::uint8_t* seed, std::size_t n,
                             std::uint8_t* out, std::size_t limit = SIZE_MAX);

// One row as it goes to the printer: the method and the bytes of the transfer.
struct PreparedRow {
  RasterMethod method;
  const std::uint8_t* bytes;
  std::size_t length;
};

// The delta stage of a -delta job: keeps its own copy of the printer's seed row and picks,
// row by row, the shorter of the method-3 encoding and the plain row.
class DeltaRowStage {
 public:
  // Allocates seed_row (all zeros, as the printer's at the start of raster graphics) and
  // delta_bytes for rows of n bytes.
  explicit DeltaRowStage(std::size_t n);

  // The transfer for row_bytes, n bytes as given to the constructor: length 0 if it equals the seed
  // row, the encoding if that is shorter than n, otherwise the n plain bytes. The seed row becomes
  // row_bytes either way. The result points into row_bytes or into the stage's own buffer, and
  // stays valid until the next call.
  PreparedRow prepare_delta_row(const std::uint8_t* row_bytes, std::size_t n);

 private:
  tesarn::byte_row seed_row_;
  tesarn::byte_row delta_bytes_;
};

}  // namespace ppm2pcl
