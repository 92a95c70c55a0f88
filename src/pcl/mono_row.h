// The rows of a monochrome job: 1 bit a pixel, the most significant bit of each byte leftmost,
// 1 for black, as PCL 5e lasers print raster.
//
// A pixel's colour becomes a grey by the usual luma weights (Rec. 601: 0.299 red, 0.587 green,
// 0.114 blue), and the grey becomes black or white by Floyd–Steinberg error diffusion: the
// error of each dot (its grey less the 0 or 255 it printed as) goes on to the dot to its right
// (7/16), and to the three below it (3/16, 5/16, 1/16), along each row in turn left to right
// and right to left, so that no pattern of the scan shows. Every grey keeps its tone over any
// area, edges stay sharp, and the same image always gives the same dots. Black and white
// pixels carry no error: a black-and-white image comes out dot for dot.
//
// A page whose sheet asks for another size than the image's (-fit) is scaled here, since PCL
// 5e lasers do not scale raster: each dot takes the pixel under its centre, before the dither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tesarn/pixel_array.h"

#include "tesarn/memory.h"

namespace ppm2pcl {

// The bytes of a 1-bit row of `cols` pixels.
inline std::size_t mono_row_length(int cols) {
  return (static_cast<std::size_t>(cols) + 7) / 8;
}

class MonoRowStage {
 public:
  // Rows of `source_cols` pixels in, rows of `cols` dots out (the same unless scaled). All the
  // buffers are allocated here.
  MonoRowStage(int source_cols, int cols);

  // The dots of one row from `rgb`, 3 × source_cols bytes of red, green and blue; the result
  // (mono_row_length(cols) bytes) is the stage's own, valid until the next call. Sets `white`
  // where no dot is black.
  const std::uint8_t* dither_row(const std::uint8_t* rgb, bool* white);

  // The same for a row of an unscaled page of maxval 1 (a PBM's), from its samples (3 × cols
  // narrow bytes) or from its runs: where every pixel is black (0, 0, 0) or white (1, 1, 1) and
  // the dither carries no error into the row, each dot is its pixel, and no error comes of it.
  // Nullptr where that does not hold; dither_row then makes the row.
  const std::uint8_t* black_and_white_row(const std::uint8_t* samples, bool* white);
  const std::uint8_t* black_and_white_row(std::span<const tesarn::pixel_run> runs, bool* white);
  // The same from the row's bits, as pixel_array::row_bits holds them: they are its dots.
  const std::uint8_t* black_and_white_bits(const std::uint8_t* bits, bool* white);

 private:
  int source_cols_;
  int cols_;
  std::vector<int> source_col_;  // the source pixel under each dot's centre
  std::vector<std::int16_t> grey_;
  // The errors carried into this row and the next, one dot of room at each end.
  std::vector<std::int32_t> errors_;
  std::vector<std::int32_t> next_errors_;
  bool right_to_left_ = false;
  bool carries_error_ = false;  // some error goes into the next row
  tesarn::byte_row packed_;
};

}  // namespace ppm2pcl
