// TIFF PackBits, PCL method 2.
//
// A method-2 row is a sequence of packets, each opened by a signed header byte n:
//   0 to 127      n + 1 literal bytes follow, copied as they are;
//   -1 to -127    one byte follows, repeated 1 - n times (2 to 128);
//   -128          no operation (never written here).
// As in method 1, the printer fills the rest of the row with zeros, so a row is encoded without
// its trailing zero bytes. The encoder sends runs of three or more equal bytes as repeats, a run
// of two as a repeat unless a literal packet is open (where two more literal bytes cost the
// same and spare a header), and everything else as literals of up to 128 bytes. A row never
// grows by more than one byte in 128 over its length, apart from a packet of one byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ppm2pcl {

// The most bytes that one literal or one repeat packet holds.
inline constexpr std::size_t longest_packbits_packet = 128;

// Writes the method-2 encoding of the `length` bytes at `row` into `out`, which has room for
// 2 × length bytes, and returns its length. Once the encoding reaches `limit` bytes the work
// stops and a length of at least `limit` comes back.
std::size_t encode_packbits_row(const std::uint8_t* row, std::size_t length, std::uint8_t* out,
                                std::size_t limit = SIZE_MAX);

// The length of that encoding, found without writing it; `limit` as above.
std::size_t packbits_row_length(const std::uint8_t* row, std::size_t length,
                                std::size_t limit = SIZE_MAX);

}  // namespace ppm2pcl
