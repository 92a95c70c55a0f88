#include "image/ink_box.h"

#include <algorithm>
#include <span>

namespace ppm2pcl {

namespace {

// The first and one past the last pixel of `cols` pixels of three samples at `row` that are not
// all `white`; first == end where there is none.
template <typename StoredSample>
std::pair<int, int> inked_pixels(const StoredSample* row, int cols, StoredSample white) {
  const std::size_t samples = row_byte_count(cols);
  std::size_t first = 0;
  while (first < samples && row[first] == white) {
    ++first;
  }
  if (first == samples) {
    return {cols, cols};
  }
  std::size_t last = samples;
  while (row[last - 1] == white) {
    --last;
  }
  return {static_cast<int>(first / bytes_per_pixel),
          static_cast<int>((last - 1) / bytes_per_pixel) + 1};
}

std::pair<int, int> inked_runs(std::span<const tesarn::pixel_run> runs, int cols,
                               std::uint32_t white) {
  int first = cols;
  int end = 0;
  int at = 0;
  for (const tesarn::pixel_run& run : runs) {
    const int length = static_cast<int>(run.length);
    if (run.colour != white) {
      first = std::min(first, at);
      end = at + length;
    }
    at += length;
  }
  return first < end ? std::make_pair(first, end) : std::make_pair(cols, cols);
}

}  // namespace

InkBox find_ink_box(const Pixmap& image, std::uint8_t* expanded) {
  InkBox box{image.cols, image.rows, 0, 0};
  const std::uint32_t maxval = image.maxval;
  const std::uint32_t white_colour = maxval << 16 | maxval << 8 | maxval;
  std::pair<int, int> inked{image.cols, image.cols};
  for (int row = 0; row < image.rows && image.cols > 0; ++row) {
    if (!image.repeats_row_above(row)) {
      if (!image.narrow()) {
        inked = inked_pixels(image.row(row), image.cols, static_cast<Sample>(maxval));
      } else if (const auto runs = image.pixels.row_runs(static_cast<std::size_t>(row));
                 !runs.empty()) {
        inked = inked_runs(runs, image.cols, white_colour);
      } else {
        inked = inked_pixels(image.narrow_row(row, expanded), image.cols,
                             static_cast<std::uint8_t>(maxval));
      }
    }
    if (inked.first < inked.second) {
      box.left = std::min(box.left, inked.first);
      box.right = std::max(box.right, inked.second);
      box.top = std::min(box.top, row);
      box.bottom = row + 1;
    }
  }
  return box.empty() ? InkBox{} : box;
}

}  // namespace ppm2pcl
