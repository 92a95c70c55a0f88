// Rows of palette indices, for the indexed raster of a -compact job.
//
// With b bits an index, a row of cols pixels is ⌈cols × b ÷ 8⌉ bytes: each pixel's index in
// turn, packed from the most significant bit of each byte, and the last byte padded with zero
// bits. With 1 bit an index, the pixels 0 1 1 0 0 0 0 0 1 make the bytes 60 80.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pcl/colour_palette.h"

namespace ppm2pcl {

// The bytes of one indexed row of `cols` pixels.
std::size_t indexed_row_length(int cols, int bits_per_index);

// Fills `out` (indexed_row_length bytes) with the indices of the pixels of `row_bytes`
// (3 × cols bytes, every colour in the palette).
void pack_indexed_row(const std::uint8_t* row_bytes, int cols, const ColourPalette& palette,
                      std::uint8_t* out);
// The same for a row of a narrow image held as runs, whose colours `scale` makes the palette's.
void pack_indexed_runs(std::span<const tesarn::pixel_run> runs, const SampleScale& scale,
                       const ColourPalette& palette, std::uint8_t* out);

}  // namespace ppm2pcl
