// Scaling image samples to the 8-bit bytes of the raster job.
//
// A sample s of an image with maxval m becomes the byte (s × 255) ÷ m, in unsigned 32-bit
// arithmetic with the remainder discarded: 0..m maps onto 0..255, m itself giving 255. No row
// divides: at maxval 255 a sample is its own byte, at 65535 an exact multiply and shift does
// the division, and any other maxval looks the byte up in a table built once per image.
#pragma once

#include <cstdint>

#include "pixmap.h"
#include "tesarn/memory.h"

namespace ppm2pcl {

// How the samples of one image become bytes, decided once before the first row.
class SampleScale {
 public:
  // maxval is 1 to 65535, the range of the image format.
  explicit SampleScale(std::uint32_t maxval);

  enum class Method { own_byte, divide_by_257, table };
  Method method() const { return method_; }
  // The byte of each sample value 0..maxval; only for Method::table.
  const std::uint8_t* table() const { return table_.get(); }

 private:
  Method method_;
  tesarn::byte_row table_;
};

// Fills row_bytes (3 × cols bytes) from one image row of 3 × cols samples, each within
// 0..maxval of the scale.
void scale_row(const Sample* row, int cols, const SampleScale& scale, unsigned char* row_bytes);
// The same for a row of a narrow image, a byte a sample.
void scale_row(const std::uint8_t* row, int cols, const SampleScale& scale,
               unsigned char* row_bytes);

// A colour 0xRRGGBB of a narrow image, each primary scaled to its byte (at maxval 255, itself).
std::uint32_t scale_colour(std::uint32_t colour, const SampleScale& scale);

}  // namespace ppm2pcl
