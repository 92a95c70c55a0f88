// Scaling image samples to the 8-bit bytes of the raster job.
//
// A sample s of an image with maxval m becomes the byte (s × 255) ÷ m, in unsigned 32-bit
// arithmetic with the remainder discarded: 0..m maps onto 0..255, m itself giving 255. The
// division is done once per possible sample value, when the scale is built, not once per sample.
#pragma once

#include <cstdint>

#include "pixmap.h"
#include "tesarn/memory.h"

namespace ppm2pcl {

// The byte for every sample value of one image, built once before the first row.
class SampleScale {
 public:
  // maxval is 1 to 65535, the range of the image format.
  explicit SampleScale(std::uint32_t maxval);

  std::uint32_t maxval() const { return maxval_; }
  std::uint8_t operator()(Sample sample) const { return table_[sample]; }

 private:
  std::uint32_t maxval_;
  tesarn::byte_row table_;
};

// Fills row_bytes (3 × cols bytes) from one image row of 3 × cols samples, each within
// 0..maxval of the scale.
void scale_row(const Sample* row, int cols, const SampleScale& scale, unsigned char* row_bytes);

}  // namespace ppm2pcl
