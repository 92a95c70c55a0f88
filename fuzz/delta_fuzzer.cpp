// Fuzz target: the delta-row encoder. The input is split into a row and a seed row of equal
// length; the encoding must decode back to the row with an independent decoder, stay within
// twice the row length, never use offset 31, match the byte-at-a-time reference, and decide
// the same way when stopped at the row length.
#include <cstdint>
#include <cstdlib>

#include "pcl/delta_row.h"
#include "support/delta_reference.h"
#include "support/method3_decoder.h"

using ppm2pcl::testing::Bytes;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t n = size / 2;
  const Bytes row(data, data + n);
  const Bytes seed(data + n, data + 2 * n);
  Bytes encoding(2 * n + 1);
  encoding.resize(ppm2pcl::encode_delta_row(row.data(), seed.data(), n, encoding.data()));
  if (encoding.size() > 2 * n || ppm2pcl::testing::decode_method3(encoding, seed) != row ||
      encoding != ppm2pcl::testing::reference_delta_encoding(row, seed)) {
    std::abort();
  }
  for (std::size_t at = 0; at < encoding.size(); at += (encoding[at] >> 5) + 2u) {
    if ((encoding[at] & 0x1F) == 31) {
      std::abort();
    }
  }
  Bytes limited(2 * n + 1);
  const std::size_t limited_length =
      ppm2pcl::encode_delta_row(row.data(), seed.data(), n, limited.data(), n);
  if ((limited_length < n) != (encoding.size() < n)) {
    std::abort();
  }
  return 0;
}
