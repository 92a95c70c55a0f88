/*
 * Turns each row of pixels into packed dots through one shared buffer, by a full dither or by
 * shortcuts for rows that are purely black and white. The shortcuts refuse a row by returning
 * null, and leave the error buffers and the scan direction as they were, so that dither_row can
 * then take the same row. Whichever method makes the row flips the direction. Rows must therefore
 * come in page order, each completed once.
 */
#include "pcl/mono_row.h"

#include <algorithm>
#include <cstring>

namespace ppm2pcl {

namespace {

constexpr int white_level = 255;
// A dot prints black where its grey and the error it carries fall below half way.
constexpr int threshold = 128;

// The weights add up to 1000 and the 500 rounds to nearest, so black gives exactly 0 and white
// exactly 255: neither brings an error of its own.
int luma(const std::uint8_t* pixel) {
  return (299 * pixel[0] + 587 * pixel[1] + 114 * pixel[2] + 500) / 1000;
}

}  // namespace

MonoRowStage::MonoRowStage(int source_cols, int cols)
    : source_cols_(source_cols),
      cols_(cols),
      source_col_(static_cast<std::size_t>(cols)),
      grey_(static_cast<std::size_t>(cols)),
      errors_(static_cast<std::size_t>(cols) + 2),
      next_errors_(static_cast<std::size_t>(cols) + 2),
      packed_(tesarn::pm_allocrow(mono_row_length(cols) + 1, 1)) {
  // With 3 source pixels and 6 dots, dot 0 takes 3 / 12 = 0 and dot 5 takes 33 / 12 = 2. The
  // quotient stays below source_cols, since 2 × col + 1 is less than 2 × cols.
  for (int col = 0; col < cols; ++col) {
    // The pixel under the dot's centre, in 64-bit so that no size overflows.
    source_col_[static_cast<std::size_t>(col)] =
        static_cast<int>(((2 * static_cast<std::int64_t>(col) + 1) * source_cols) /
                         (2 * static_cast<std::int64_t>(cols)));
  }
}

const std::uint8_t* MonoRowStage::dither_row(const std::uint8_t* rgb, bool* white) {
  const std::size_t length = mono_row_length(cols_);
  std::uint8_t* packed = packed_.get();
  std::memset(packed, 0, length);
  const bool same_size = source_cols_ == cols_;
  for (int col = 0; col < cols_; ++col) {
    const int from = same_size ? col : source_col_[static_cast<std::size_t>(col)];
    grey_[static_cast<std::size_t>(col)] = static_cast<std::int16_t>(luma(rgb + 3 * from));
  }
  // After the last swap this buffer still holds the errors already spent on the previous row.
  std::fill(next_errors_.begin(), next_errors_.end(), 0);
  bool any_black = false;
  bool any_error = false;
  // errors_[col + 1] is the error that dot col carries in; the ends take what falls off.
  const int step = right_to_left_ ? -1 : 1;
  for (int count = 0, col = right_to_left_ ? cols_ - 1 : 0; count < cols_; ++count, col += step) {
    const std::size_t at = static_cast<std::size_t>(col) + 1;
    const int value = grey_[static_cast<std::size_t>(col)] + errors_[at];
    const bool black = value < threshold;
    // A value of 100 prints black and leaves 100; 200 prints white and leaves -55.
    const int error = value - (black ? 0 : white_level);
    if (black) {
      packed[col >> 3] = static_cast<std::uint8_t>(packed[col >> 3] | (0x80 >> (col & 7)));
      any_black = true;
    }
    if (error != 0) {
      any_error = true;
      const int ahead = error * 7 / 16;
      const int behind_below = error * 3 / 16;
      const int below = error * 5 / 16;
      errors_[at + step] += ahead;
      next_errors_[at - step] += behind_below;
      next_errors_[at] += below;
      // The last share takes what the divisions cut off, so no tone is lost: 100 splits into 43,
      // 18, 31 and 8.
      next_errors_[at + step] += error - ahead - behind_below - below;
    }
  }
  errors_.swap(next_errors_);
  // A row whose every dot came out exact passes no error on; any other may.
  carries_error_ = any_error;
  right_to_left_ = !right_to_left_;
  *white = !any_black;
  return packed;
}

const std::uint8_t* MonoRowStage::black_and_white_row(const std::uint8_t* samples, bool* white) {
  // While carries_error_ is false, errors_ is all zeros, so skipping the dither and its swap loses
  // nothing.
  if (carries_error_ || source_cols_ != cols_) {
    return nullptr;
  }
  std::uint8_t* packed = packed_.get();
  std::memset(packed, 0, mono_row_length(cols_));
  bool any_black = false;
  for (int col = 0; col < cols_; ++col) {
    const std::uint8_t* pixel = samples + 3 * col;
    const unsigned sum = pixel[0] + pixel[1] + pixel[2];
    // With samples of 0 or 1, only black sums to 0 and only white to 3; 1 or 2 is a colour.
    if (sum == 0) {
      packed[col >> 3] = static_cast<std::uint8_t>(packed[col >> 3] | (0x80 >> (col & 7)));
      any_black = true;
    } else if (sum != 3) {
      return nullptr;
    }
  }
  // Keeps the alternation in step for the next dithered row, as if this one had been dithered.
  right_to_left_ = !right_to_left_;
  *white = !any_black;
  return packed;
}

const std::uint8_t* MonoRowStage::black_and_white_bits(const std::uint8_t* bits, bool* white) {
  if (carries_error_ || source_cols_ != cols_) {
    return nullptr;
  }
  const std::size_t length = mono_row_length(cols_);
  std::uint8_t* packed = packed_.get();
  std::memcpy(packed, bits, length);
  // The bits past the last pixel are no dots.
  if (cols_ % 8 != 0) {
    // For 10 pixels the last byte keeps its top 2 bits.
    packed[length - 1] = static_cast<std::uint8_t>(packed[length - 1] & (0xFF << (8 - cols_ % 8)));
  }
  right_to_left_ = !right_to_left_;
  *white = std::all_of(packed, packed + length, [](std::uint8_t byte) { return byte == 0; });
  return packed;
}

const std::uint8_t* MonoRowStage::black_and_white_row(std::span<const tesarn::pixel_run> runs,
                                                      bool* white) {
  constexpr std::uint32_t white_pixel = 0x010101;
  if (carries_error_ || source_cols_ != cols_) {
    return nullptr;
  }
  std::uint8_t* packed = packed_.get();
  std::memset(packed, 0, mono_row_length(cols_));
  bool any_black = false;
  std::size_t col = 0;
  for (const tesarn::pixel_run& run : runs) {
    if (run.colour == 0) {
      // The run's dots: the bits of its first and last bytes, whole bytes between.
      std::size_t from = col;
      const std::size_t end =
          std::min<std::size_t>(col + run.length, static_cast<std::size_t>(cols_));
      // A black run of 20 from column 5 sets bits 5 to 7 singly, bytes 1 and 2 whole, then bit 24.
      for (; from < end && (from & 7) != 0; ++from) {
        packed[from >> 3] = static_cast<std::uint8_t>(packed[from >> 3] | (0x80 >> (from & 7)));
      }
      if (end - from >= 8) {
        std::memset(packed + (from >> 3), 0xFF, (end - from) >> 3);
        from += (end - from) & ~std::size_t{7};
      }
      for (; from < end; ++from) {
        packed[from >> 3] = static_cast<std::uint8_t>(packed[from >> 3] | (0x80 >> (from & 7)));
      }
      any_black = any_black || run.length > 0;
    } else if (run.colour != white_pixel) {
      return nullptr;
    }
    col += run.length;
  }
  right_to_left_ = !right_to_left_;
  *white = !any_black;
  return packed;
}

}  // namespace ppm2pcl
