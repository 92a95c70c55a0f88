// Decoders of PCL raster rows, written from the formats' descriptions, for checking what the
// encoders write. Each gives the row as the printer rebuilds it, `width` bytes long: rows that
// stop short are filled with zero bytes, as the printer fills them.
//   Method 1: pairs of a count byte c and a data byte, c + 1 copies of the data byte.
//   Method 2 (TIFF PackBits): a header byte n, as a signed number; 0 to 127 is followed by n + 1
//   literal bytes, -1 to -127 by one byte repeated 1 - n times.
//   Indexed rows: b bits a pixel, from the most significant bit of each byte.
#pragma once

#include <optional>
#include <vector>

#include "support/method3_decoder.h"

namespace ppm2pcl::testing {

// Nothing if the data runs past `width`, or ends inside a pair.
std::optional<Bytes> decode_method1(const Bytes& encoded, std::size_t width);

// Nothing if the data runs past `width` or ends inside a packet. The header -128, a no-op to a
// printer, is refused too: our encoder must never write it.
std::optional<Bytes> decode_method2(const Bytes& encoded, std::size_t width);

// The index of each of `cols` pixels of a row of `bits` bits an index.
std::vector<unsigned> unpack_indices(const Bytes& row, std::size_t cols, int bits);

}  // namespace ppm2pcl::testing
