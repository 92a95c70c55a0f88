#include "pcl/compact_row.h"

#include <cstring>
#include <utility>

#include "pcl/byte_compare.h"
#include "pcl/delta_row_full.h"
#include "pcl/packbits_row.h"
#include "pcl/run_length_row.h"

namespace ppm2pcl {

namespace {

// ESC*b#M with a one-digit method.
constexpr std::size_t method_command_length = 5;
// ESC*b and W around the decimal length of a transfer.
constexpr std::size_t transfer_command_length = 4;
// The least a transfer costs besides its data: ESC*b0W.
constexpr std::size_t least_transfer_overhead = transfer_command_length + 1;

std::size_t decimal_digits(std::size_t value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) {
    ++digits;
  }
  return digits;
}

}  // namespace

std::size_t transfer_cost(RasterMethod method, std::size_t length, RasterMethod announced) {
  const std::size_t change = method != announced ? method_command_length : 0;
  return change + transfer_command_length + decimal_digits(length) + length;
}

CompactRowStage::CompactRowStage(std::size_t n)
    : seed_row_(tesarn::pm_allocrow_zeroed(n, 1)),
      best_encoding_(tesarn::pm_allocrow(n, 2)),
      trial_encoding_(tesarn::pm_allocrow(n, 2)),
      n_(n) {}

void CompactRowStage::clear_seed_row() {
  std::memset(seed_row_.get(), 0, n_);
}

PreparedRow CompactRowStage::prepare_compact_row(const std::uint8_t* row_bytes, std::size_t n,
                                                 RasterMethod announced) {
  std::uint8_t* seed = seed_row_.get();
  // A row that repeats the seed row goes, while delta row is announced, as an empty transfer:
  // nothing is shorter, and the seed row stays as it is.
  if (announced == RasterMethod::delta_row && std::memcmp(row_bytes, seed, n) == 0) {
    return PreparedRow{RasterMethod::delta_row, best_encoding_.get(), 0};
  }
  const std::size_t shortened = length_without_trailing_zeros(row_bytes, n);
  PreparedRow best{RasterMethod::unencoded, row_bytes, shortened};
  std::size_t best_cost = transfer_cost(RasterMethod::unencoded, shortened, announced);

  // Tries `method`, whose encoding is at least `least_length` bytes, with
  // encode(out, limit) → length. Ties go to the announced method, which spares a command.
  const auto consider = [&](RasterMethod method, std::size_t least_length, auto encode) {
    const std::size_t overhead =
        (method != announced ? method_command_length : 0) + least_transfer_overhead;
    const bool may_tie = method == announced;
    if (least_length + overhead > best_cost || (least_length + overhead == best_cost && !may_tie)) {
      return;
    }
    // An encoding this long or longer loses to the best so far.
    const std::size_t limit = best_cost - overhead + (may_tie ? 1 : 0);
    const std::size_t length = encode(trial_encoding_.get(), limit);
    if (length >= limit) {
      return;
    }
    const std::size_t cost = transfer_cost(method, length, announced);
    if (cost < best_cost || (cost == best_cost && may_tie)) {
      std::swap(best_encoding_, trial_encoding_);
      best = PreparedRow{method, best_encoding_.get(), length};
      best_cost = cost;
    }
  };

  // Every changed byte travels as data, at most 8 to a command.
  const std::size_t changed = count_changed_bytes(row_bytes, seed, n);
  consider(RasterMethod::delta_row, changed + (changed + 7) / 8,
           [&](std::uint8_t* out, std::size_t limit) {
             return encode_delta_row_full(row_bytes, seed, n, out, limit);
           });
  // Each run of equal bytes costs a pair in method 1, and at least one byte in method 2, whose
  // packets hold at most 128 runs.
  const std::size_t runs =
      shortened == 0 ? 0 : 1 + count_changed_bytes(row_bytes, row_bytes + 1, shortened - 1);
  consider(RasterMethod::tiff_packbits,
           runs + (runs + longest_packbits_packet - 1) / longest_packbits_packet,
           [&](std::uint8_t* out, std::size_t limit) {
             return encode_packbits_row(row_bytes, shortened, out, limit);
           });
  consider(RasterMethod::run_length, 2 * runs, [&](std::uint8_t* out, std::size_t limit) {
    return encode_run_length_row(row_bytes, shortened, out, limit);
  });

  std::memcpy(seed, row_bytes, n);
  return best;
}

}  // namespace ppm2pcl
