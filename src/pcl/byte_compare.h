// Comparing rows of bytes a machine word at a time, for the row encoders: how far two rows
// agree or differ, and how many of their bytes differ. Unchanged stretches are most of a
// document row and a photograph changes nearly every byte, so both are found 8 bytes a step.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ppm2pcl {

inline constexpr std::uint64_t high_bits = 0x8080808080808080ull;
inline constexpr std::uint64_t low_bits = 0x0101010101010101ull;

inline std::uint64_t load_word(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The top bit of every byte of `word` that is not zero, and no other bit. Exact for each byte:
// adding 0x7F to the low seven bits cannot carry into the next byte.
inline std::uint64_t non_zero_bytes(std::uint64_t word) {
  return (((word & ~high_bits) + ~high_bits) | word) & high_bits;
}

// The index of the first byte in memory order that `marks` (top bits only) points at.
inline std::size_t first_marked_byte(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
  }
}

// How many leading bytes of a and b are equal, looking at no more than `limit` of them.
// Compares a machine word at a time: unchanged stretches are most of a document row.
inline std::size_t equal_prefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t index = 0;
  // A photograph's equal stretches are a byte or two, between its changes: they end in the
  // first word, before a call of the library's comparison.
  if (limit >= sizeof(std::uint64_t)) {
    const std::uint64_t difference = load_word(a) ^ load_word(b);
    if (difference != 0) {
      return first_marked_byte(non_zero_bytes(difference));
    }
  }
  // Long equal stretches (a white row is one) go 64 bytes a step, through the library's
  // vectorised comparison; the word loop below finds where they end.
  constexpr std::size_t block = 64;
  while (index + block <= limit && std::memcmp(a + index, b + index, block) == 0) {
    index += block;
  }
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
inline std::size_t different_prefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit,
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

// How many leading bytes of a and b differ, looking at no more than `limit` of them, a word at a
// time: the literal stretches of a photograph row.
inline std::size_t unequal_prefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t index = 0;
  for (; index + sizeof(std::uint64_t) <= limit; index += sizeof(std::uint64_t)) {
    const std::uint64_t equal_bytes =
        ~non_zero_bytes(load_word(a + index) ^ load_word(b + index)) & high_bits;
    if (equal_bytes != 0) {
      return index + first_marked_byte(equal_bytes);
    }
  }
  while (index < limit && a[index] != b[index]) {
    ++index;
  }
  return index;
}

// The length of the n bytes at `row` without their trailing zero bytes.
inline std::size_t length_without_trailing_zeros(const std::uint8_t* row, std::size_t n) {
  while (n >= sizeof(std::uint64_t) && load_word(row + n - sizeof(std::uint64_t)) == 0) {
    n -= sizeof(std::uint64_t);
  }
  while (n > 0 && row[n - 1] == 0) {
    --n;
  }
  return n;
}

// How many bytes `marks` (top bits only) points at: the bits gathered into the top byte.
inline std::size_t marked_byte_count(std::uint64_t marks) {
  return static_cast<std::size_t>((marks >> 7) * low_bits >> 56);
}

// How many of the n bytes of a and b differ. Where the machine compares 16 bytes at once (SSE2,
// every x86-64), a photograph's rows are counted that way: each lane of the sum counts the
// equal bytes of up to 255 steps, and the lanes are added up at the end of each run of steps.
inline std::size_t count_changed_bytes(const std::uint8_t* a, const std::uint8_t* b,
                                       std::size_t n) {
  std::size_t changed = 0;
  std::size_t index = 0;
#if defined(__SSE2__)
  constexpr std::size_t lane_steps = 255;
  while (index + sizeof(__m128i) <= n) {
    const std::size_t steps = std::min((n - index) / sizeof(__m128i), lane_steps);
    __m128i equal = _mm_setzero_si128();
    for (std::size_t step = 0; step < steps; ++step, index += sizeof(__m128i)) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + index));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + index));
      // An equal byte compares as 0xFF, -1: subtracting it adds one to its lane.
      equal = _mm_sub_epi8(equal, _mm_cmpeq_epi8(x, y));
    }
    const __m128i sums = _mm_sad_epu8(equal, _mm_setzero_si128());
    const auto equal_bytes = static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                             static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    changed += steps * sizeof(__m128i) - equal_bytes;
  }
#endif
  for (; index + sizeof(std::uint64_t) <= n; index += sizeof(std::uint64_t)) {
    const std::uint64_t difference = load_word(a + index) ^ load_word(b + index);
    changed += marked_byte_count(non_zero_bytes(difference));
  }
  for (; index < n; ++index) {
    changed += a[index] != b[index] ? 1 : 0;
  }
  return changed;
}

}  // namespace ppm2pcl
