/*
 * Walks the rows from top to bottom and grows one box around the columns that each row inks. A
 * row's columns come from its colour runs where a narrow image has them, otherwise from comparing
 * its samples with a white row. A row that repeats the one above takes over that row's result, so
 * the rows must be visited in order.
 */
#include "image/ink_box.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "pcl/byte_compare.h"

namespace ppm2pcl {

namespace {

// The first and one past the last pixel of `cols` pixels of three samples at `row` that are not
// all white, as in `white_row`; first == end where there is none. The margins are compared a
// word at a time from each end: most of a page's white is beside its ink or in rows of its own.
template <typename StoredSample>
std::pair<int, int> inked_pixels(const StoredSample* row, int cols,
                                 const std::vector<StoredSample>& white_row) {
  const std::size_t size = row_byte_count(cols) * sizeof(StoredSample);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(row);
  const auto* white = reinterpret_cast<const std::uint8_t*>(white_row.data());
  const std::size_t first = equal_prefix(bytes, white, size);
  if (first == size) {
    return {cols, cols};
  }
  // The byte at `first` differs from white, so no loop below can move `end` down to it: `end`
  // stays above `first`, and the last loop needs no bound of its own.
  std::size_t end = size;
  constexpr std::size_t block = 64;
  while (end - first >= block &&
         std::memcmp(bytes + end - block, white + end - block, block) == 0) {
    end -= block;
  }
  while (end - first >= sizeof(std::uint64_t) &&
         load_word(bytes + end - sizeof(std::uint64_t)) ==
             load_word(white + end - sizeof(std::uint64_t))) {
    end -= sizeof(std::uint64_t);
  }
  while (bytes[end - 1] == white[end - 1]) {
    --end;
  }
  constexpr std::size_t pixel = bytes_per_pixel * sizeof(StoredSample);
  // Both offsets may fall inside a pixel. With one-byte samples and only byte 7 inked, first is 7
  // and end is 8, which gives pixels 2 to 3, one past the last.
  return {static_cast<int>(first / pixel), static_cast<int>((end - 1) / pixel) + 1};
}

std::pair<int, int> inked_runs(std::span<const tesarn::pixel_run> runs, int cols,
                               std::uint32_t white) {
  int first = cols;
  int end = 0;
  int at = 0;
  // White between two inked runs stays inside the result: runs of 4 white, 2 black, 3 white and 1
  // black give 4 to 10.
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
  // The box starts inside out, so the first inked row sets every side. It stays that way without
  // ink, and the return turns it into the all-zero box.
  InkBox box{image.cols, image.rows, 0, 0};
  const std::uint32_t maxval = image.maxval;
  const std::uint32_t white_colour = maxval << 16 | maxval << 8 | maxval;
  const std::size_t samples = row_byte_count(image.cols);
  // Only the white row of the image's own sample width is filled; the other stays empty.
  const std::vector<Sample> white_samples(image.narrow() ? 0 : samples, maxval);
  const std::vector<std::uint8_t> white_bytes(image.narrow() ? samples : 0,
                                              static_cast<std::uint8_t>(maxval));
  std::pair<int, int> inked{image.cols, image.cols};
  for (int row = 0; row < image.rows && image.cols > 0; ++row) {
    if (!image.repeats_row_above(row)) {
      if (!image.narrow()) {
        inked = inked_pixels(image.row(row), image.cols, white_samples);
      } else if (const auto runs = image.pixels.row_runs(static_cast<std::size_t>(row));
                 !runs.empty()) {
        inked = inked_runs(runs, image.cols, white_colour);
      } else {
        inked = inked_pixels(image.narrow_row(row, expanded), image.cols, white_bytes);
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
