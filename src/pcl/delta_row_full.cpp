#include "pcl/delta_row_full.h"

#include <algorithm>
#include <cstring>

#include "pcl/byte_compare.h"

namespace ppm2pcl {

namespace {

// An offset this large or larger continues in extra offset bytes.
constexpr std::size_t offset_continues = 31;
// An extra offset byte of 255 says that another one follows.
constexpr std::size_t offset_byte_continues = 255;
constexpr std::size_t longest_replacement = 8;

// The encoder, writing its commands into `out` or, without `writes`, only counting them.
template <bool writes>
std::size_t delta_row_full(const std::uint8_t* row, const std::uint8_t* seed, std::size_t n,
                           std::uint8_t* out, std::size_t limit) {
  std::size_t written = 0;
  std::size_t at = 0;
  for (;;) {
    const std::size_t offset = equal_prefix(row + at, seed + at, n - at);
    at += offset;
    if (at == n) {
      return written;
    }
    std::size_t changed = unequal_prefix(row + at, seed + at, n - at);
    if constexpr (!writes) {
      // A command of up to 8 bytes each, the first with the offset's extra bytes.
      written += changed + (changed + longest_replacement - 1) / longest_replacement;
      if (offset >= offset_continues) {
        written += 1 + (offset - offset_continues) / offset_byte_continues;
      }
      at += changed;
      if (written >= limit) {
        return written;
      }
      continue;
    }
    // The first command of the run carries the offset; the rest follow on at offset 0.
    std::size_t pending_offset = offset;
    while (changed > 0) {
      const std::size_t count = std::min(changed, longest_replacement);
      out[written++] =
          static_cast<std::uint8_t>((count - 1) << 5 | std::min(pending_offset, offset_continues));
      if (pending_offset >= offset_continues) {
        std::size_t rest = pending_offset - offset_continues;
        for (; rest >= offset_byte_continues; rest -= offset_byte_continues) {
          out[written++] = offset_byte_continues;
        }
        out[written++] = static_cast<std::uint8_t>(rest);
      }
      std::memcpy(out + written, row + at, count);
      written += count;
      at += count;
      changed -= count;
      pending_offset = 0;
    }
    if (written >= limit) {
      return written;
    }
  }
}

}  // namespace

std::size_t encode_delta_row_full(const std::uint8_t* row, const std::uint8_t* seed, std::size_t n,
                                  std::uint8_t* out, std::size_t limit) {
  return delta_row_full<true>(row, seed, n, out, limit);
}

std::size_t delta_row_full_length(const std::uint8_t* row, const std::uint8_t* seed, std::size_t n,
                                  std::size_t limit) {
  return delta_row_full<false>(row, seed, n, nullptr, limit);
}

}  // namespace ppm2pcl
