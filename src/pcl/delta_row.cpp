#include "pcl/delta_row.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ppm2pcl {

namespace {

// The largest offset a command byte holds without extra offset bytes, and the most bytes one
// command replaces.
constexpr unsigned longest_offset = 30;
constexpr std::size_t longest_replacement = 8;

// How many leading bytes of a and b are equal, looking at no more than `limit` of them.
// Compares a machine word at a time: unchanged stretches are most of a document row.
std::size_t equal_prefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t index = 0;
  for (; index + sizeof(std::uint64_t) <= limit; index += sizeof(std::uint64_t)) {
    std::uint64_t word_a;
    std::uint64_t word_b;
    std::memcpy(&word_a, a + index, sizeof word_a);
    std::memcpy(&word_b, b + index, sizeof word_b);
    if (const std::uint64_t difference = word_a ^ word_b; difference != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return index + static_cast<std::size_t>(std::countr_zero(difference)) / 8;
      } else {
        return index + static_cast<std::size_t>(std::countl_zero(difference)) / 8;
      }
    }
  }
  while (index < limit && a[index] == b[index]) {
    ++index;
  }
  return index;
}

}  // namespace

std::size_t encode_delta_row(const std::uint8_t* row, const std::uint8_t* seed, std::size_t n,
                             std::uint8_t* out, std::size_t limit) {
  std::size_t length = 0;
  std::size_t next = 0;  // the first byte not yet described by a command
  unsigned offset = 0;   // bytes left alone since the last replacement
  while (next < n) {
    // Byte 0 always opens the first replacement; after it, unchanged bytes are left alone
    // until a byte differs or the offset reaches its limit, which forces the next byte out.
    if (next != 0 && offset < longest_offset) {
      const std::size_t stretch = equal_prefix(
          row + next, seed + next, std::min<std::size_t>(longest_offset - offset, n - next));
      next += stretch;
      offset += static_cast<unsigned>(stretch);
      if (next == n) {
        break;
      }
    }
    // A replacement opens at `start` and takes in the following bytes while they differ from
    // the seed, while its offset is the forced one, or when the next is the row's last byte;
    // it closes at 8 bytes or at the end of the row.
    const std::size_t start = next;
    std::size_t last = start;
    unsigned offset_after = 0;
    while (last - start + 1 < longest_replacement && last + 1 < n) {
      const std::size_t candidate = last + 1;
      if (offset != longest_offset && row[candidate] == seed[candidate] && candidate != n - 1) {
        // The byte after the replacement is left alone and counts towards the next offset.
        offset_after = 1;
        break;
      }
      last = candidate;
    }
    const std::size_t count = last - start + 1;
    out[length++] = static_cast<std::uint8_t>((count - 1) << 5 | offset);
    std::memcpy(out + length, row + start, count);
    length += count;
    if (length >= limit) {
      return length;
    }
    next = last + 1 + offset_after;
    offset = offset_after;
  }
  return length;
}

DeltaRowStage::DeltaRowStage(std::size_t n)
    : seed_row_(tesarn::pm_allocrow(n, 1)), delta_bytes_(tesarn::pm_allocrow(n, 2)) {
  std::memset(seed_row_.get(), 0, n);
}

PreparedRow DeltaRowStage::prepare_delta_row(const std::uint8_t* row_bytes, std::size_t n) {
  std::uint8_t* seed = seed_row_.get();
  const bool unchanged = std::memcmp(row_bytes, seed, n) == 0;
  const std::size_t encoded =
      unchanged ? 0 : encode_delta_row(row_bytes, seed, n, delta_bytes_.get(), n);
  std::memcpy(seed, row_bytes, n);
  if (encoded < n) {
    return PreparedRow{RasterMethod::delta_row, delta_bytes_.get(), encoded};
  }
  return PreparedRow{RasterMethod::unencoded, row_bytes, n};
}

}  // namespace ppm2pcl
