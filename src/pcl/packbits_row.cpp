#include "pcl/packbits_row.h"

#include <algorithm>
#include <cstring>

#include "pcl/byte_compare.h"

namespace ppm2pcl {

namespace {

constexpr std::size_t longest_packet = longest_packbits_packet;

// Writes the bytes from..to of `row` as literal packets of up to 128 bytes at out[written] (or,
// without `writes`, only counts them), and returns the length written so far.
template <bool writes>
std::size_t write_literals(const std::uint8_t* row, std::size_t from, std::size_t to,
                           std::uint8_t* out, std::size_t written) {
  if constexpr (!writes) {
    const std::size_t count = to - from;
    return written + count + (count + longest_packet - 1) / longest_packet;
  }
  while (from < to) {
    const std::size_t count = std::min(longest_packet, to - from);
    out[written++] = static_cast<std::uint8_t>(count - 1);
    std::memcpy(out + written, row + from, count);
    written += count;
    from += count;
  }
  return written;
}

// The encoder, writing its packets into `out` or, without `writes`, only counting them.
template <bool writes>
std::size_t packbits_row(const std::uint8_t* row, std::size_t length, std::uint8_t* out,
                         std::size_t limit) {
  std::size_t written = 0;
  std::size_t literal_start = 0;  // the open literal stretch is literal_start..at
  std::size_t at = 0;
  while (at < length) {
    // Bytes that differ from the byte after them go into the literal stretch, a word at a time.
    at += unequal_prefix(row + at, row + at + 1, length - at - 1);
    if (at + 1 >= length) {
      at = length;
      break;
    }
    std::size_t run = 2 + equal_prefix(row + at + 1, row + at + 2, length - at - 2);
    if (run == 2 && at != literal_start) {
      at += run;
      continue;
    }
    written = write_literals<writes>(row, literal_start, at, out, written);
    const std::uint8_t value = row[at];
    for (; run >= 2; run -= std::min(run, longest_packet)) {
      const std::size_t count = std::min(run, longest_packet);
      if constexpr (writes) {
        out[written] = static_cast<std::uint8_t>(1 - static_cast<int>(count));
        out[written + 1] = value;
      }
      written += 2;
      at += count;
    }
    // A single byte left over from a run longer than one packet starts the next literal.
    literal_start = at;
    at += run;
    if (written >= limit) {
      return written;
    }
  }
  return write_literals<writes>(row, literal_start, at, out, written);
}

}  // namespace

std::size_t encode_packbits_row(const std::uint8_t* row, std::size_t length, std::uint8_t* out,
                                std::size_t limit) {
  return packbits_row<true>(row, length, out, limit);
}

std::size_t packbits_row_length(const std::uint8_t* row, std::size_t length, std::size_t limit) {
  return packbits_row<false>(row, length, nullptr, limit);
}

}  // namespace ppm2pcl
