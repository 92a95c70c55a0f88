// Fuzz target: the row encoders of -compact jobs and the choice between them. The first byte
// names the method last announced (0 to 3); the rest is split into a row and a seed row of equal
// length. Every encoder's output must decode back to the row through an independent decoder and
// stay within twice the row length, an encoder stopped at its own length must give up there,
// and the row that the stage chooses must rebuild the row and cost no more than any single
// method, the method command included.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "pcl/compact_row.h"
#include "pcl/delta_row_full.h"
#include "pcl/packbits_row.h"
#include "pcl/run_length_row.h"
#include "support/method3_decoder.h"
#include "support/row_decoders.h"

using ppm2pcl::RasterMethod;
using ppm2pcl::testing::Bytes;

namespace {

constexpr int method_count = 4;

std::size_t encode(int method, const Bytes& row, std::size_t shortened, const Bytes& seed,
                   std::uint8_t* out, std::size_t limit) {
  switch (method) {
    case 0:
      return shortened;
    case 1:
      return ppm2pcl::encode_run_length_row(row.data(), shortened, out, limit);
    case 2:
      return ppm2pcl::encode_packbits_row(row.data(), shortened, out, limit);
    default:
      return ppm2pcl::encode_delta_row_full(row.data(), seed.data(), row.size(), out, limit);
  }
}

std::optional<Bytes> decode(int method, const Bytes& data, const Bytes& seed) {
  switch (method) {
    case 0: {
      if (data.size() > seed.size()) {
        return std::nullopt;
      }
      Bytes row = data;
      row.resize(seed.size(), 0);
      return row;
    }
    case 1:
      return ppm2pcl::testing::decode_method1(data, seed.size());
    case 2:
      return ppm2pcl::testing::decode_method2(data, seed.size());
    default:
      return ppm2pcl::testing::decode_method3(data, seed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  const auto announced = static_cast<RasterMethod>(data[0] % method_count);
  const std::size_t n = (size - 1) / 2;
  const Bytes row(data + 1, data + 1 + n);
  const Bytes seed(data + 1 + n, data + 1 + 2 * n);
  std::size_t shortened = n;
  while (shortened > 0 && row[shortened - 1] == 0) {
    --shortened;
  }
  Bytes out(2 * n + 1);
  std::size_t cheapest = SIZE_MAX;
  for (int method = 0; method < method_count; ++method) {
    const std::size_t length = encode(method, row, shortened, seed, out.data(), SIZE_MAX);
    const Bytes encoding = method == 0
                               ? Bytes(row.begin(), row.begin() + static_cast<long>(length))
                               : Bytes(out.begin(), out.begin() + static_cast<long>(length));
    if (length > 2 * n || decode(method, encoding, seed) != row ||
        encode(method, row, shortened, seed, out.data(), length) < length) {
      std::abort();
    }
    cheapest = std::min(
        cheapest, ppm2pcl::transfer_cost(static_cast<RasterMethod>(method), length, announced));
  }
  // The stage reads a row of at least one byte, as the program always gives it.
  Bytes stage_row = row;
  stage_row.push_back(0);
  ppm2pcl::CompactRowStage stage(n);
  if (n > 0) {
    stage.prepare_compact_row(seed.data(), n, announced);
  }
  const ppm2pcl::PreparedRow sent = stage.prepare_compact_row(stage_row.data(), n, announced);
  const int chosen = static_cast<int>(sent.method);
  if (ppm2pcl::transfer_cost(sent.method, sent.length, announced) != cheapest ||
      decode(chosen, Bytes(sent.bytes, sent.bytes + sent.length), seed) != row) {
    std::abort();
  }
  return 0;
}
