#include "pcl/delta_row.h"

#include <algorithm>
#include <cstring>

#include "pcl/byte_compare.h"

namespace ppm2pcl {

namespace {

// The largest offset a command byte holds without extra offset bytes, and the most bytes one
// command replaces.
constexpr unsigned longest_offset = 30;
constexpr std::size_t longest_replacement = 8;

}  // namespace

std::size_t encode_delta_row(const std::uint8_t* row, const std::uint8_t* seed, std::size_t n,
                             std::uint8_t* out, std::size_t limit) {
  std::size_t length = 0;
  std::size_t next = 0;  // the first byte not yet described by a command
  unsigned offset = 0;   // bytes left alone since the last replacement
  while (next < n) {
    // Whole blocks of 8 changed bytes, the usual case in a photograph, each become a full
    // replacement with offset 0, as the general steps below would make them.
    while (offset == 0 && next + longest_replacement <= n &&
           non_zero_bytes(load_word(row + next) ^ load_word(seed + next)) == high_bits) {
      out[length] = (longest_replacement - 1) << 5;
      std::memcpy(out + length + 1, row + next, longest_replacement);
      length += 1 + longest_replacement;
      next += longest_replacement;
      if (length >= limit) {
        return length;
      }
    }
    if (next == n) {
      break;
    }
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
    // A replacement opens at `start`. Opened with the forced offset, it takes the next bytes
    // whatever they are; otherwise it takes in the following bytes while they differ from the
    // seed, and the row's last byte when that comes next. It holds 8 bytes at most.
    const std::size_t start = next;
    const std::size_t room = std::min(longest_replacement, n - start);
    std::size_t count = room;
    if (offset != longest_offset && room > 1) {
      const bool word_readable = start + 1 + sizeof(std::uint64_t) <= n;
      count = 1 + different_prefix(row + start + 1, seed + start + 1, room - 1, word_readable);
      if (count < room && start + count == n - 1) {
        ++count;
      }
    }
    out[length++] = static_cast<std::uint8_t>((count - 1) << 5 | offset);
    // Copying a whole 8 bytes is cheaper than a copy of variable length, where there is room.
    const bool room_for_word =
        length + longest_replacement <= 2 * n && start + longest_replacement <= n;
    if (room_for_word) {
      std::memcpy(out + length, row + start, longest_replacement);
    } else {
      std::memcpy(out + length, row + start, count);
    }
    length += count;
    if (length >= limit) {
      return length;
    }
    // A replacement that stopped short of 8 bytes and of the row end stopped at a byte equal
    // to the seed, which is left alone and counts towards the next offset.
    const bool stopped_at_equal_byte = count < longest_replacement && start + count < n;
    next = start + count + (stopped_at_equal_byte ? 1 : 0);
    offset = stopped_at_equal_byte ? 1 : 0;
  }
  return length;
}

DeltaRowStage::DeltaRowStage(std::size_t n)
    : seed_row_(tesarn::pm_allocrow_zeroed(n, 1)), delta_bytes_(tesarn::pm_allocrow(n, 2)) {}

PreparedRow DeltaRowStage::prepare_delta_row(const std::uint8_t* row_bytes, std::size_t n) {
  std::uint8_t* seed = seed_row_.get();
  // Every changed byte travels as data, and each command carries at most 8 of them, so c
  // changed bytes need at least c + ⌈c / 8⌉ bytes of encoding. When that already reaches n the
  // row goes unencoded without an encoding pass: a photograph changes nearly every byte.
  const std::size_t changed = count_changed_bytes(row_bytes, seed, n);
  const std::size_t least_encoding =
      changed + (changed + longest_replacement - 1) / longest_replacement;
  std::size_t encoded = n;
  if (changed == 0) {
    encoded = 0;
  } else if (least_encoding < n) {
    encoded = encode_delta_row(row_bytes, seed, n, delta_bytes_.get(), n);
  }
  std::memcpy(seed, row_bytes, n);
  if (encoded < n) {
    return PreparedRow{RasterMethod::delta_row, delta_bytes_.get(), encoded};
  }
  return PreparedRow{RasterMethod::unencoded, row_bytes, n};
}

}  // namespace ppm2pcl
