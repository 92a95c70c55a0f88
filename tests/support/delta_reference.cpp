/*
 * Walks a row once with two pieces of state, the count of bytes skipped and the start of an open
 * replacement, and emits a command byte plus data whenever a replacement closes.
 */
#include "support/delta_reference.h"

namespace ppm2pcl::testing {

Bytes reference_delta_encoding(const Bytes& row, const Bytes& seed) {
  Bytes out;
  const std::size_t n = row.size();
  bool open = false;
  std::size_t start = 0;
  unsigned skip = 0;
  const auto write = [&](std::size_t last) {
    // Length minus one goes above five bits of offset: three bytes after five skipped give 2 << 5
    // | 5 = 0x45.
    out.push_back(static_cast<std::uint8_t>((last - start) << 5 | skip));
    out.insert(out.end(), row.begin() + static_cast<long>(start),
               row.begin() + static_cast<long>(last) + 1);
    open = false;
    skip = 0;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const bool send = i == 0 || skip == 30 || row[i] != seed[i] || (open && i == n - 1);
    if (send) {
      if (!open) {
        open = true;
        start = i;
      }
      if (i - start == 7 || i == n - 1) {
        write(i);
      }
    } else {
      if (open) {
        write(i - 1);
      }
      ++skip;
    }
  }
  return out;
}

}  // namespace ppm2pcl::testing
