// Delta-row compression in its full form, PCL method 3 with long offsets.
//
// The commands are those of delta_row.h: a command byte with the replacement count minus one in
// bits 7-5 and the offset in bits 4-0, then 1 to 8 replacement bytes. Here the offset takes any
// length: an offset of 31 or more is written as 31 in the command byte, followed by extra offset
// bytes, 255 while more follows and then the rest (0 to 254), all added up. So 31 is 31, 0;
// 286 is 31, 255, 0; and an unchanged stretch of any length costs a byte or two. A row equal to
// the seed row is a transfer of length 0.
//
// The encoder describes each run of changed bytes with commands of up to 8 bytes, and leaves
// every unchanged byte to the seed row. That is the shortest encoding there is: taking an
// unchanged byte into a replacement costs a byte, and never saves more than the one command
// byte that splitting the replacement there costs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ppm2pcl {

// Writes the full method-3 encoding of `row` against `seed` (both n bytes) into `out`, which has
// room for 2n bytes, and returns its length. Once the encoding reaches `limit` bytes the work
// stops and a length of at least `limit` comes back.
std::size_t encode_delta_row_full(const std::uint8_t* row, const std::uint8_t* seed, std::size_t n,
                                  std::uint8_t* out, std::size_t limit = SIZE_MAX);

// The length of that encoding, found without writing it; `limit` as above.
std::size_t delta_row_full_length(const std::uint8_t* row, const std::uint8_t* seed, std::size_t n,
                                  std::size_t limit = SIZE_MAX);

}  // namespace ppm2pcl
