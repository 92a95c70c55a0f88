/*
 * Rebuilds rows from their encoded bytes, strictly: malformed data gives nullopt and not a best
 * effort, so a test can tell a bad encoding from a wrong pixel. Both decoders expand everything
 * first and only then compare with the width and pad.
 */
#include "support/row_decoders.h"

namespace ppm2pcl::testing {

std::optional<Bytes> decode_method1(const Bytes& encoded, std::size_t width) {
  if (encoded.size() % 2 != 0) {
    return std::nullopt;
  }
  Bytes row;
  for (std::size_t index = 0; index < encoded.size(); index += 2) {
    // The pair 2, 0xAA gives three bytes of 0xAA.
    row.insert(row.end(), encoded[index] + 1u, encoded[index + 1]);
  }
  // Checked before the resize below, which would silently cut an overlong row to fit.
  if (row.size() > width) {
    return std::nullopt;
  }
  row.resize(width, 0);
  return row;
}

std::optional<Bytes> decode_method2(const Bytes& encoded, std::size_t width) {
  Bytes row;
  for (std::size_t index = 0; index < encoded.size();) {
    // The signed reading tells the packets apart: 0xFE is -2, so the next byte is repeated 1 + 2 =
    // 3 times.
    const int header = static_cast<signed char>(encoded[index++]);
    if (header == -128) {
      return std::nullopt;
    }
    if (header >= 0) {
      const std::size_t count = static_cast<std::size_t>(header) + 1;
      if (index + count > encoded.size()) {
        return std::nullopt;
      }
      row.insert(row.end(), encoded.begin() + static_cast<long>(index),
                 encoded.begin() + static_cast<long>(index + count));
      index += count;
    } else {
      if (index == encoded.size()) {
        return std::nullopt;
      }
      row.insert(row.end(), static_cast<std::size_t>(1 - header), encoded[index++]);
    }
  }
  if (row.size() > width) {
    return std::nullopt;
  }
  row.resize(width, 0);
  return row;
}

// The row must hold at least cols * bits bits, as nothing here checks its length. With 2 bits,
// pixel 5 takes bits 10 and 11, which are bits 5 and 4 of byte 1.
std::vector<unsigned> unpack_indices(const Bytes& row, std::size_t cols, int bits) {
  std::vector<unsigned> indices;
  const auto width = static_cast<std::size_t>(bits);
  for (std::size_t pixel = 0; pixel < cols; ++pixel) {
    unsigned index = 0;
    for (std::size_t bit = pixel * width; bit < (pixel + 1) * width; ++bit) {
      index = index << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    indices.push_back(index);
  }
  return indices;
}

}  // namespace ppm2pcl::testing
