// Run-length encoding, PCL method 1.
//
// A method-1 row is a sequence of pairs: a count byte c and a data byte, standing for c + 1
// copies of the data byte (1 to 256). The printer fills the rest of the row with zero bytes, so
// a row is encoded without its trailing zeros and an all-zero row is a transfer of length 0.
// Two bytes a run make this the method for rows of long flat stretches, and the worst for rows
// that change at every byte (twice their length).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ppm2pcl {

// The longest run that one pair stands for.
inline constexpr std::size_t longest_run_length_pair = 256;

// Writes the method-1 encoding of the `length` bytes at `row` into `out`, which has room for
// 2 × length bytes, and returns its length. Once the encoding reaches `limit` bytes the work
// stops and a length of at least `limit` comes back.
std::size_t encode_run_length_row(const std::uint8_t* row, std::size_t length, std::uint8_t* out,
                                  std::size_t limit = SIZE_MAX);

}  // namespace ppm2pcl
