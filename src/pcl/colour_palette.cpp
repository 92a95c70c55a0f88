#include "pcl/colour_palette.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "pcl/byte_compare.h"

namespace ppm2pcl {

std::size_t equal_pixel_run(const std::uint8_t* pixel, std::size_t count) {
  // A byte that equals the byte one pixel earlier continues the run.
  const std::size_t bytes =
      equal_prefix(pixel + bytes_per_pixel, pixel, (count - 1) * bytes_per_pixel);
  return 1 + bytes / bytes_per_pixel;
}

std::size_t equal_sample_pixel_run(const Sample* pixel, std::size_t count) {
  // The samples as bytes: a byte that equals the byte one pixel earlier continues the run.
  constexpr std::size_t pixel_bytes = bytes_per_pixel * sizeof(Sample);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixel);
  return 1 + equal_prefix(bytes + pixel_bytes, bytes, (count - 1) * pixel_bytes) / pixel_bytes;
}

ColourTable::ColourTable() {
  colours_.fill(empty_slot);
  numbers_.fill(0);
}

std::size_t ColourTable::slot_of(Colour colour) const {
  // Fibonacci hashing spreads neighbouring colours over the table.
  std::size_t slot = (colour * 0x9E3779B1u) >> 22;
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

void ColourCount::add_row(const Sample* row) {
  any_row_ = true;
  if (too_many_) {
    return;
  }
  // A row like the one before (most rows of a text page) has its runs: one comparison of the
  // whole row instead of one step for every run.
  const std::size_t samples = cols_ * bytes_per_pixel;
  if (previous_row_ != nullptr && samples != 0 &&
      std::memcmp(row, previous_row_, samples * sizeof(Sample)) == 0) {
    for (const auto& [colour, count] : previous_runs_) {
      counts_.add(colour, count);
    }
    previous_row_ = row;
    return;
  }
  previous_runs_.clear();
  const auto count_run = [&](Colour colour, std::size_t run) {
    previous_runs_.emplace_back(colour, run);
    return counts_.add(colour, run);
  };
  // At maxval 255 a sample is its own byte: the samples are read as they are, which spares
  // scaling every row once more than the job itself needs.
  if (scale_.method() == SampleScale::Method::own_byte) {
    for (std::size_t col = 0; col < cols_;) {
      const Sample* pixel = row + col * bytes_per_pixel;
      const std::size_t run = equal_sample_pixel_run(pixel, cols_ - col);
      if (!count_run(pixel[0] << 16 | pixel[1] << 8 | pixel[2], run)) {
        too_many_ = true;
        return;
      }
      col += run;
    }
  } else {
    scale_row(row, static_cast<int>(cols_), scale_, row_bytes_);
    for (std::size_t col = 0; col < cols_;) {
      const std::uint8_t* pixel = row_bytes_ + col * bytes_per_pixel;
      const std::size_t run = equal_pixel_run(pixel, cols_ - col);
      if (!count_run(colour_at(pixel), run)) {
        too_many_ = true;
        return;
      }
      col += run;
    }
  }
  previous_row_ = row;
}

std::optional<ColourPalette> ColourCount::palette() const {
  if (too_many_ || !any_row_ || cols_ == 0) {
    return std::nullopt;
  }
  ColourPalette palette;
  std::vector<std::pair<std::uint64_t, Colour>> by_count;
  counts_.for_each(
      [&](Colour colour, std::uint64_t count) { by_count.emplace_back(count, colour); });
  std::sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  palette.size = by_count.size();
  for (std::size_t index = 0; index < by_count.size(); ++index) {
    palette.colours[index] = by_count[index].second;
    palette.indices.add(by_count[index].second, index);
  }
  while ((std::size_t{1} << palette.bits_per_index) < palette.size) {
    palette.bits_per_index *= 2;
  }
  return palette;
}

std::optional<ColourPalette> find_palette(const Pixmap& image, const SampleScale& scale,
                                          std::uint8_t* row_bytes) {
  ColourCount count(scale, image.cols, row_bytes);
  for (int row = 0; row < image.rows; ++row) {
    count.add_row(image.row(row));
  }
  return count.palette();
}

}  // namespace ppm2pcl
