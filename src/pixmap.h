// The image being converted, and the row of bytes that each image row becomes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tesarn/ppm_reader.h"

namespace ppm2pcl {

using Sample = tesarn::sample;

// The whole input image: `rows` rows of `cols` pixels, each pixel three samples red, green,
// blue within 0..maxval. The pages of a -multipage stream whose maxval is at most 255 (all that
// a renderer makes) are held narrow, a byte a sample; every other image a Sample a sample.
struct Pixmap {
  int cols = 0;
  int rows = 0;
  std::uint32_t maxval = 1;
  tesarn::pixel_array pixels;

  bool narrow() const { return pixels.narrow(); }
  // The 3 × cols samples of one row, counted from 0 at the top, of an image that is not narrow.
  const Sample* row(int index) const { return pixels.row(static_cast<std::size_t>(index)); }
  // The same of a narrow image: a row held as runs is written out into `expanded` (3 × cols
  // bytes), and the result points there.
  const std::uint8_t* narrow_row(int index, std::uint8_t* expanded) const {
    return pixels.narrow_row(static_cast<std::size_t>(index), expanded);
  }
  // Whether a row holds the same samples as the row above it; never the top row.
  bool repeats_row_above(int index) const {
    return pixels.repeats_row_above(static_cast<std::size_t>(index));
  }
};

// Bytes per pixel in row_bytes, the row as it goes to the printer: red, green, blue, one byte
// each, for every pixel from left to right.
inline constexpr std::size_t bytes_per_pixel = 3;

inline std::size_t row_byte_count(int cols) {
  return static_cast<std::size_t>(cols) * bytes_per_pixel;
}

}  // namespace ppm2pcl
