// The colours of an image, for the indexed raster of a -compact job.
//
// An image whose pixels, scaled to 8 bits a primary, take at most 256 distinct colours is sent
// as indices into a palette instead of as 24-bit colours. The palette lists the colours by the
// number of pixels that have them, most first, and colours of equal count by their value
// (red, then green, then blue) from low to high. So index 0 is the most common colour, usually
// the paper, and the same image always gives the same palette. An index takes the fewest of
// 1, 2, 4 and 8 bits that hold every index of the palette.
//
// Counting uses no memory per pixel: a fixed table of at most 256 colours and the runs of the last
// row. A run of pixels equal to their left neighbour is counted in one step, and a row equal to
// the one before as that row's runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "pcl/row_scaling.h"
#include "pixmap.h"

namespace ppm2pcl {

// The most colours that an indexed raster of 8 bits an index holds.
inline constexpr std::size_t largest_palette = 256;

// A colour as 0xRRGGBB.
using Colour = std::uint32_t;

inline Colour colour_at(const std::uint8_t* pixel) {
  return Colour{pixel[0]} << 16 | Colour{pixel[1]} << 8 | pixel[2];
}

// How many pixels from the one at `pixel` on, up to `count` in all, have its colour: pixels
// that equal their left neighbour are found a machine word at a time.
std::size_t equal_pixel_run(const std::uint8_t* pixel, std::size_t count);
// The same for pixels of three image samples.
std::size_t equal_pixel_run(const Sample* pixel, std::size_t count);

// A set of up to 256 colours, each with a number: first how many pixels have it, later its
// index in the palette. Open addressing in a fixed table that is never more than a quarter full.
class ColourTable {
 public:
  ColourTable();

  // Adds `count` to the number of `colour`, entering it if it is new. False, with nothing
  // changed, when it is new and the table already holds `capacity` colours.
  bool add(Colour colour, std::uint64_t count);
  // The number of a colour that the table holds.
  std::uint64_t number_of(Colour colour) const { return numbers_[slot_of(colour)]; }

  std::size_t size() const { return size_; }
  // Every colour held, in no particular order, through `visit(colour, number)`.
  template <typename Visit>
  void for_each(Visit visit) const {
    for (std::size_t slot = 0; slot < slot_count; ++slot) {
      if (colours_[slot] != empty_slot) {
        visit(colours_[slot], numbers_[slot]);
      }
    }
  }

  static constexpr std::size_t capacity = largest_palette;

 private:
  static constexpr std::size_t slot_count = 1024;
  // No colour of 24 bits has this value.
  static constexpr Colour empty_slot = 0xFFFFFFFF;

  // The slot that holds `colour`, or the empty slot where it would go.
  std::size_t slot_of(Colour colour) const;

  std::array<Colour, slot_count> colours_;
  std::array<std::uint64_t, slot_count> numbers_;
  std::size_t size_ = 0;
};

struct ColourPalette {
  int bits_per_index = 1;                         // 1, 2, 4 or 8
  std::size_t size = 0;                           // 1 to 256 colours
  std::array<Colour, largest_palette> colours{};  // in index order
  ColourTable indices;                            // the index of each colour
};

// Counts the colours of an image row by row, as the rows come, and stops counting at the 257th.
class ColourCount {
 public:
  // For rows of `cols` pixels; rows at a maxval other than 255 are scaled into `row_bytes`
  // (3 × cols bytes) to see their colours.
  ColourCount(const SampleScale& scale, int cols, std::uint8_t* row_bytes)
      : scale_(scale), cols_(static_cast<std::size_t>(cols)), row_bytes_(row_bytes) {}

  // Adds the colours of row `index` of an image, as the image holds it: samples, bytes or runs.
  // A row that repeats the row above counts as that row's runs again.
  void add_image_row(const tesarn::pixel_array& pixels, std::size_t index);
  // The palette of the rows counted, or nothing when they have more than 256 colours or no
  // pixels at all.
  std::optional<ColourPalette> palette() const;

 private:
  const SampleScale& scale_;
  std::size_t cols_;
  std::uint8_t* row_bytes_;
  ColourTable counts_;
  bool too_many_ = false;
  bool any_row_ = false;
  std::vector<std::pair<Colour, std::size_t>> previous_runs_;  // the runs of the last row

  // The start of adding every row: true when the row needs nothing more, being a repeat or
  // coming after the 257th colour.
  bool counted_already(bool repeats_row_above);
  // A row of samples of either width, or of runs.
  template <typename StoredSample>
  void add_samples(const StoredSample* row, bool repeats_row_above);
  void add_runs(std::span<const tesarn::pixel_run> runs, bool repeats_row_above);
  // Counts the runs of a row whose samples are their own bytes; false at the 257th colour.
  template <typename StoredSample>
  bool count_runs(const StoredSample* row);
};

// The palette of the whole image (ColourCount over every row).
std::optional<ColourPalette> find_palette(const Pixmap& image, const SampleScale& scale,
                                          std::uint8_t* row_bytes);

}  // namespace ppm2pcl
