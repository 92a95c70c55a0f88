#include "pcl/indexed_row.h"

#include <cstring>

namespace ppm2pcl {

namespace {

// Packs indices of `bits` bits into bytes, most significant bits first.
class IndexPacker {
 public:
  IndexPacker(std::uint8_t* out, int bits) : out_(out), bits_(bits), per_byte_(8 / bits) {}

  // `count` pixels of one index.
  void put(unsigned index, std::size_t count) {
    for (; count > 0 && filled_ != 0; --count) {
      put_one(index);
    }
    // Whole bytes of the same index at once: a blank stretch of a page is a memset.
    const std::size_t bytes = count / per_byte_;
    if (bytes > 0) {
      std::memset(out_, repeated(index), bytes);
      out_ += bytes;
      count -= bytes * per_byte_;
    }
    for (; count > 0; --count) {
      put_one(index);
    }
  }

  // Pads the last byte with zero bits.
  void finish() {
    if (filled_ != 0) {
      *out_++ = static_cast<std::uint8_t>(pending_ << (8 - filled_));
      filled_ = 0;
    }
  }

 private:
  void put_one(unsigned index) {
    pending_ = pending_ << bits_ | index;
    filled_ += bits_;
    if (filled_ == 8) {
      *out_++ = static_cast<std::uint8_t>(pending_);
      pending_ = 0;
      filled_ = 0;
    }
  }

  // A byte that holds `index` in every field.
  std::uint8_t repeated(unsigned index) const {
    constexpr std::uint8_t every_field[] = {0, 0xFF, 0x55, 0, 0x11, 0, 0, 0, 0x01};
    return static_cast<std::uint8_t>(index * every_field[bits_]);
  }

  std::uint8_t* out_;
  int bits_;
  std::size_t per_byte_;
  unsigned pending_ = 0;
  int filled_ = 0;
};

}  // namespace

std::size_t indexed_row_length(int cols, int bits_per_index) {
  return (static_cast<std::size_t>(cols) * static_cast<std::size_t>(bits_per_index) + 7) / 8;
}

void pack_indexed_row(const std::uint8_t* row_bytes, int cols, const ColourPalette& palette,
                      std::uint8_t* out) {
  IndexPacker packer(out, palette.bits_per_index);
  const auto count = static_cast<std::size_t>(cols);
  for (std::size_t col = 0; col < count;) {
    const std::uint8_t* pixel = row_bytes + col * bytes_per_pixel;
    const std::size_t run = equal_pixel_run(pixel, count - col);
    packer.put(static_cast<unsigned>(palette.indices.number_of(colour_at(pixel))), run);
    col += run;
  }
  packer.finish();
}

void pack_indexed_runs(std::span<const tesarn::pixel_run> runs, const SampleScale& scale,
                       const ColourPalette& palette, std::uint8_t* out) {
  IndexPacker packer(out, palette.bits_per_index);
  for (const tesarn::pixel_run& run : runs) {
    const Colour colour = scale_colour(run.colour, scale);
    packer.put(static_cast<unsigned>(palette.indices.number_of(colour)), run.length);
  }
  packer.finish();
}

}  // namespace ppm2pcl
