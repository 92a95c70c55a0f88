#include "pcl/run_length_row.h"

#include <algorithm>

#include "pcl/byte_compare.h"

namespace ppm2pcl {

std::size_t encode_run_length_row(const std::uint8_t* row, std::size_t length, std::uint8_t* out,
                                  std::size_t limit) {
  std::size_t written = 0;
  std::size_t at = 0;
  while (at < length) {
    // The run of bytes equal to row[at]: each byte that equals the one after it extends it.
    std::size_t run = 1 + equal_prefix(row + at, row + at + 1, length - at - 1);
    const std::uint8_t value = row[at];
    at += run;
    for (; run > 0; run -= std::min(run, longest_run_length_pair)) {
      out[written++] = static_cast<std::uint8_t>(std::min(run, longest_run_length_pair) - 1);
      out[written++] = value;
    }
    if (written >= limit) {
      return written;
    }
  }
  return written;
}

}  // namespace ppm2pcl
