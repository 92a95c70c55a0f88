#include "pcl/row_scaling.h"

#include <cstddef>

namespace ppm2pcl {

namespace {

// Every sample of the format fits in two bytes, so one table entry for each.
constexpr std::size_t sample_values = std::size_t{tesarn::largest_maxval} + 1;

// The byte (sample × 255) ÷ maxval in unsigned 32-bit arithmetic, low 8 bits kept.
std::uint8_t scale_sample(Sample sample, std::uint32_t maxval) {
  return static_cast<std::uint8_t>(sample * 255u / maxval);
}

}  // namespace

SampleScale::SampleScale(std::uint32_t maxval)
    : maxval_(maxval), table_(tesarn::pm_allocrow(sample_values, 1)) {
  for (std::size_t value = 0; value < sample_values; ++value) {
    table_[value] = scale_sample(static_cast<Sample>(value), maxval);
  }
}

void scale_row(const Sample* row, int cols, const SampleScale& scale, unsigned char* row_bytes) {
  const std::size_t count = row_byte_count(cols);
  if (scale.maxval() == 255) {
    // Every sample is its own byte.
    for (std::size_t index = 0; index < count; ++index) {
      row_bytes[index] = static_cast<unsigned char>(row[index]);
    }
    return;
  }
  if (scale.maxval() == 65535) {
    // sample × 255 ÷ 65535 is sample ÷ 257, which for every sample up to 65535 equals
    // (sample × 65281) >> 24 (0xFF01 = 2^24 ÷ 257, rounded up): a multiply that vectorises,
    // where table lookups do not.
    for (std::size_t index = 0; index < count; ++index) {
      row_bytes[index] = static_cast<unsigned char>(row[index] * 65281u >> 24);
    }
    return;
  }
  for (std::size_t index = 0; index < count; ++index) {
    row_bytes[index] = scale(row[index]);
  }
}

}  // namespace ppm2pcl
