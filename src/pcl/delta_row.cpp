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

constexpr std::uint64_t high_bits = 0x8080808080808080ull;
constexpr std::uint64_t low_bits = 0x0101010101010101ull;

std::uint64_t load_word(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The top bit of every byte of `word` that is not zero, and no other bit. Exact for each byte:
// adding 0x7F to the low seven bits cannot carry into the next byte.
std::uint64_t non_zero_bytes(std::uint64_t word) {
  return (((word & ~high_bits) + ~high_bits) | word) & high_bits;
}

// The index of the first byte in memory order that `marks` (top bits only) points at.
std::size_t first_marked_byte(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
  }
}

// How many leading bytes of a and b are equal, looking at no more than `limit` of them.
// Compares a machine word at a time: unchanged stretches are most of a document row.
std::size_t equal_prefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t index = 0;
  for (; index + sizeof(std::uint64_t) <= limit; index += sizeof(std::uint64_t)) {
    const std::uint64_t difference = load_word(a + index) ^ load_word(b + index);
    if (difference != 0) {
      return index + first_marked_byte(non_zero_bytes(difference));
    }
  }
  while (index < limit && a[index] == b[index]) {
    ++index;
  }
  return index;
}

// How many leading bytes of a and b differ, looking at no more than `limit` (at most 8) of
// them; `word_readable` says that 8 bytes may be read. A photograph changes nearly every byte.
std::size_t different_prefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit,
                             bool word_readable) {
  if (word_readable) {
    const std::uint64_t equal_bytes = ~non_zero_bytes(load_word(a) ^ load_word(b)) & high_bits;
    const std::size_t run =
        equal_bytes == 0 ? sizeof(std::uint64_t) : first_marked_byte(equal_bytes);
    return std::min(run, limit);
  }
  std::size_t index = 0;
  while (index < limit && a[index] != b[index]) {
    ++index;
  }
  return index;
}

// How many of the n bytes of a and b differ.
std::size_t count_changed_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t changed = 0;
  std::size_t index = 0;
  for (; index + sizeof(std::uint64_t) <= n; index += sizeof(std::uint64_t)) {
    const std::uint64_t difference = load_word(a + index) ^ load_word(b + index);
    // One bit per changed byte, at bit 7 of each byte: gather them into the top byte.
    changed += static_cast<std::size_t>((non_zero_bytes(difference) >> 7) * low_bits >> 56);
  }
  for (; index < n; ++index) {
    changed += a[index] != b[index] ? 1 : 0;
  }
  return changed;
}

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
