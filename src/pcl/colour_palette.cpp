/*
 * Turns image rows into runs of equal pixels, sums the runs per colour in a fixed hash table and
 * builds the palette from the sums. Rows held as runs go straight to the table, while rows of
 * samples are first split into runs, after scaling where a sample is not its own byte. Both paths
 * record the row's runs, so that a repeated row can be counted from the record. Once a colour no
 * longer fits, later rows are skipped and no palette results.
 */
#include "pcl/colour_palette.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "pcl/byte_compare.h"

namespace ppm2pcl {

namespace {

// A sample that equals the one a pixel earlier, compared as bytes, continues the run.
template <typename StoredSample>
std::size_t equal_run(const StoredSample* pixel, std::size_t count) {
  constexpr std::size_t pixel_bytes = bytes_per_pixel * sizeof(StoredSample);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixel);
  // Comparing the row with itself one pixel on finds where neighbours stop being equal; the
  // division drops a pixel that matches only in part. For byte pixels A A A B, 6 of 9 bytes agree,
  // so the run is 1 + 6 / 3 = 3. `count` must be at least 1, or count - 1 wraps around.
  return 1 + equal_prefix(bytes + pixel_bytes, bytes, (count - 1) * pixel_bytes) / pixel_bytes;
}

}  // namespace

std::size_t equal_pixel_run(const std::uint8_t* pixel, std::size_t count) {
  return equal_run(pixel, count);
}

std::size_t equal_pixel_run(const Sample* pixel, std::size_t count) {
  return equal_run(pixel, count);
}

ColourTable::ColourTable() {
  // Zero cannot mark a free slot, since it is the colour black.
  colours_.fill(empty_slot);
  numbers_.fill(0);
}

std::size_t ColourTable::slot_of(Colour colour) const {
  // Fibonacci hashing spreads neighbouring colours over the table.
  std::size_t slot = (colour * 0x9E3779B1u) >> 22;
  // The shift leaves the top 10 bits of the 32-bit product, a slot from 0 to 1023: colour 1 starts
  // at 632. The probe wraps at the end of the table and stops because free slots always remain.
  while (colours_[slot] != colour && colours_[slot] != empty_slot) {
    slot = (slot + 1) & (slot_count - 1);
  }
  return slot;
}

bool ColourTable::add(Colour colour, std::uint64_t count) {
  const std::size_t slot = slot_of(colour);
  if (colours_[slot] == empty_slot) {
    if (size_ == capacity) {
      return false;
    }
    colours_[slot] = colour;
    ++size_;
  }
  numbers_[slot] += count;
  return true;
}

bool ColourCount::counted_already(bool repeats_row_above) {
  any_row_ = true;
  if (too_many_) {
    return true;
  }
  // A row like the one before (most rows of a text page) has its runs: one step for every run
  // instead of one for every pixel.
  if (repeats_row_above) {
    // These colours are all in the table already, so adding cannot fail. The runs stay recorded
    // for a further repeat.
    for (const auto& [colour, count] : previous_runs_) {
      counts_.add(colour, count);
    }
    return true;
  }
  return false;
}

void ColourCount::add_runs(std::span<const tesarn::pixel_run> runs, bool repeats_row_above) {
  if (counted_already(repeats_row_above)) {
    return;
  }
  previous_runs_.clear();
  for (const tesarn::pixel_run& run : runs) {
    const Colour colour = scale_colour(run.colour, scale_);
    previous_runs_.emplace_back(colour, run.length);
    if (!counts_.add(colour, run.length)) {
      too_many_ = true;
      return;
    }
  }
}

void ColourCount::add_image_row(const tesarn::pixel_array& pixels, std::size_t index) {
  const bool repeats = pixels.repeats_row_above(index);
  if (!pixels.narrow()) {
    add_samples(pixels.row(index), repeats);
    return;
  }
  const std::span<const tesarn::pixel_run> runs = pixels.row_runs(index);
  if (!runs.empty()) {
    add_runs(runs, repeats);
  } else {
    add_samples(pixels.narrow_row(index, row_bytes_), repeats);
  }
}

template <typename StoredSample>
bool ColourCount::count_runs(const StoredSample* row) {
  previous_runs_.clear();
  for (std::size_t col = 0; col < cols_;) {
    const StoredSample* pixel = row + col * bytes_per_pixel;
    const std::size_t run = equal_pixel_run(pixel, cols_ - col);
    // Each sample must be at most 255 here, or it would spill into the primary beside it.
    const Colour colour = Colour{pixel[0]} << 16 | Colour{pixel[1]} << 8 | pixel[2];
    previous_runs_.emplace_back(colour, run);
    if (!counts_.add(colour, run)) {
      return false;
    }
    col += run;
  }
  return true;
}

template <typename StoredSample>
void ColourCount::add_samples(const StoredSample* row, bool repeats_row_above) {
  if (counted_already(repeats_row_above)) {
    return;
  }
  // At maxval 255 a sample is its own byte: the samples are read as they are, which spares
  // scaling every row once more than the job itself needs.
  bool counted = false;
  if (scale_.method() == SampleScale::Method::own_byte) {
    counted = count_runs(row);
  } else {
    scale_row(row, static_cast<int>(cols_), scale_, row_bytes_);
    counted = count_runs(row_bytes_);
  }
  // An earlier true is not lost: such a row has returned above.
  too_many_ = !counted;
}

std::optional<ColourPalette> ColourCount::palette() const {
  if (too_many_ || !any_row_ || cols_ == 0) {
    return std::nullopt;
  }
  ColourPalette palette;
  std::vector<std::pair<std::uint64_t, Colour>> by_count;
  counts_.for_each(
      [&](Colour colour, std::uint64_t count) { by_count.emplace_back(count, colour); });
  // The tie on colour makes the order independent of where the table put each colour.
  std::sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  palette.size = by_count.size();
  for (std::size_t index = 0; index < by_count.size(); ++index) {
    palette.colours[index] = by_count[index].second;
    // Each colour is new to this table, so adding its index to zero stores the index itself.
    palette.indices.add(by_count[index].second, index);
  }
  // The width doubles through 1, 2, 4 and 8: 5 colours pass 2 and 4 and stop at 16, giving 4 bits.
  while ((std::size_t{1} << palette.bits_per_index) < palette.size) {
    palette.bits_per_index *= 2;
  }
  return palette;
}

std::optional<ColourPalette> find_palette(const Pixmap& image, const SampleScale& scale,
                                          std::uint8_t* row_bytes) {
  ColourCount count(scale, image.cols, row_bytes);
  for (int row = 0; row < image.rows; ++row) {
    count.add_image_row(image.pixels, static_cast<std::size_t>(row));
  }
  return count.palette();
}

}  // namespace ppm2pcl
