/*
 * Rebuilds a row from its delta: the result starts as a copy of the seed, and each command
 * overwrites a stretch of it further along.
 */
#include "support/method3_decoder.h"

namespace ppm2pcl::testing {

std::optional<Bytes> decode_method3(const Bytes& encoded, const Bytes& seed) {
  Bytes row = seed;
  std::size_t position = 0;  // where in the row the next offset counts from
  std::size_t index = 0;
  while (index < encoded.size()) {
    const std::uint8_t command = encoded[index++];
    const std::size_t count = (command >> 5) + 1;
    std::size_t offset = command & 0x1F;
    if (offset == 31) {
      // Command 0x3F followed by 255 and 4 replaces 2 bytes at offset 31 + 255 + 4 = 290.
      std::uint8_t more;
      do {
        if (index == encoded.size()) {
          return std::nullopt;
        }
        more = encoded[index++];
        offset += more;
      } while (more == 255);
    }
    position += offset;
    // Checked before copying, so the row keeps the seed's length.
    if (index + count > encoded.size() || position + count > row.size()) {
      return std::nullopt;
    }
    for (std::size_t byte = 0; byte < count; ++byte) {
      row[position++] = encoded[index++];
    }
  }
  return row;
}

}  // namespace ppm2pcl::testing
