/*
 * Turns image samples into bytes by a method that SampleScale picks once from maxval. Rows of both
 * sample widths and single colours go through one template, which chooses its loop before the
 * first sample, so no loop tests the method again.
 */
#include "pcl/row_scaling.h"

#include <cstddef>

namespace ppm2pcl {

namespace {

// The byte (sample × 255) ÷ maxval in unsigned 32-bit arithmetic, low 8 bits kept.
std::uint8_t scale_sample(Sample sample, std::uint32_t maxval) {
  // At most 65535 × 255, the product fits 32 bits. With maxval 100, sample 50 gives 12750 ÷ 100,
  // so 127.
  return static_cast<std::uint8_t>(sample * 255u / maxval);
}

SampleScale::Method method_for(std::uint32_t maxval) {
  switch (maxval) {
    case 255:
      return SampleScale::Method::own_byte;
    case 65535:
      return SampleScale::Method::divide_by_257;
    default:
      return SampleScale::Method::table;
  }
}

}  // namespace

SampleScale::SampleScale(std::uint32_t maxval) : method_(method_for(maxval)) {
  if (method_ == Method::table) {
    // One entry more than maxval, since 0 and maxval are both valid samples.
    table_ = tesarn::pm_allocrow(std::size_t{maxval} + 1, 1);
    for (Sample value = 0; value <= maxval; ++value) {
      table_[value] = scale_sample(value, maxval);
    }
  }
}

namespace {

// Samples of either width: the division is the same.
template <typename StoredSample>
void scale_samples(const StoredSample* row, int cols, const SampleScale& scale,
                   unsigned char* row_bytes) {
  const std::size_t count = row_byte_count(cols);
  switch (scale.method()) {
    case SampleScale::Method::own_byte:
      for (std::size_t index = 0; index < count; ++index) {
        row_bytes[index] = static_cast<unsigned char>(row[index]);
      }
      break;
    case SampleScale::Method::divide_by_257:
      // sample × 255 ÷ 65535 is sample ÷ 257, which for every sample up to 65535 equals
      // (sample × 65281) >> 24, 65281 being 2^24 ÷ 257 rounded up: a multiply that
      // vectorises, where table lookups do not.
      for (std::size_t index = 0; index < count; ++index) {
        // The largest product, 65535 × 65281 = 4278190335, still fits 32 bits and gives 255; 256
        // gives 0 and 257 gives 1.
        row_bytes[index] = static_cast<unsigned char>(Sample{row[index]} * 65281u >> 24);
      }
      break;
    case SampleScale::Method::table: {
      const std::uint8_t* table = scale.table();
      for (std::size_t index = 0; index < count; ++index) {
        // The lookup has no bounds check: a sample above maxval would read past the table's end.
        row_bytes[index] = table[row[index]];
      }
      break;
    }
  }
}

}  // namespace

std::uint32_t scale_colour(std::uint32_t colour, const SampleScale& scale) {
  if (scale.method() == SampleScale::Method::own_byte) {
    return colour;
  }
  // The casts keep the low 8 bits, so the shifts need no mask.
  std::uint8_t primaries[bytes_per_pixel] = {static_cast<std::uint8_t>(colour >> 16),
                                             static_cast<std::uint8_t>(colour >> 8),
                                             static_cast<std::uint8_t>(colour)};
  // Scales one pixel in place, which works because each byte is read before its own index is
  // written. With maxval 15, 0x0F0700 becomes 0xFF7700.
  scale_samples(primaries, 1, scale, primaries);
  return std::uint32_t{primaries[0]} << 16 | std::uint32_t{primaries[1]} << 8 | primaries[2];
}

void scale_row(const Sample* row, int cols, const SampleScale& scale, unsigned char* row_bytes) {
  scale_samples(row, cols, scale, row_bytes);
}

void scale_row(const std::uint8_t* row, int cols, const SampleScale& scale,
               unsigned char* row_bytes) {
  scale_samples(row, cols, scale, row_bytes);
}

}  // namespace ppm2pcl
