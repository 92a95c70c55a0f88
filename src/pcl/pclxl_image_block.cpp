#include "pcl/pclxl_image_block.h"

#include <algorithm>
#include <array>
#include <vector>

#include "pcl/delta_row_full.h"
#include "pcl/packbits_row.h"

namespace ppm2pcl::pclxl {

namespace {

constexpr std::size_t largest_row_count = 0xFFFF;

}  // namespace

int band_rows(std::size_t row_bytes) {
  return static_cast<int>(std::clamp<std::size_t>(
      image_band_bytes / std::max<std::size_t>(row_bytes, 1), 1, largest_row_count));
}

std::vector<BlockSpan> plan_blocks(const std::uint8_t* rows, std::size_t row_bytes, int count,
                                   const std::uint8_t* above) {
  // What each row costs in each coding: padded as it is; PackBits-coded (a block's runs may
  // also cross rows, which only makes it shorter); delta-coded against the row above, or as the
  // first row of a block, every byte replaced (a command byte for each 8).
  constexpr std::size_t header = 20;  // ReadImage with its attributes and its data's length
  const std::size_t padded = padded_row_bytes(row_bytes);
  const std::size_t full_delta = 2 + row_bytes + (row_bytes + 7) / 8;
  constexpr int modes = 3;  // none, run length, delta row
  std::vector<std::array<std::size_t, modes>> costs(static_cast<std::size_t>(count));
  // Each row's cost as the first of a delta-row block.
  std::vector<std::size_t> first_delta(static_cast<std::size_t>(count));
  std::vector<std::uint8_t> seed(row_bytes);
  std::vector<std::uint8_t> padded_row(padded, 0);
  std::vector<std::uint8_t> coded(2 * padded + 2);
  for (int row = 0; row < count; ++row) {
    const std::uint8_t* bytes = rows + static_cast<std::size_t>(row) * row_bytes;
    std::copy_n(bytes, row_bytes, padded_row.begin());
    const std::uint8_t* before = row > 0 ? bytes - row_bytes : above;
    auto& cost = costs[static_cast<std::size_t>(row)];
    cost[0] = padded;
    cost[1] = encode_packbits_row(padded_row.data(), padded, coded.data(), padded + 1);
    first_row_seed(bytes, before, row_bytes, seed.data());
    first_delta[static_cast<std::size_t>(row)] =
        2 + encode_delta_row_full(bytes, seed.data(), row_bytes, coded.data(), full_delta);
    cost[2] = before != nullptr
                  ? 2 + encode_delta_row_full(bytes, before, row_bytes, coded.data(), full_delta)
                  : first_delta[static_cast<std::size_t>(row)];
  }
  // The cheapest coding of the rows up to each one, where that row's block is coded in each
  // mode; a block starts where the mode changes, or where a delta-row block does better to start
  // again.
  const auto start_cost = [&](int row, int mode) {
    const auto index = static_cast<std::size_t>(row);
    return header + (mode == 2 ? first_delta[index] : costs[index][mode]);
  };
  std::vector<std::array<bool, modes>> starts(static_cast<std::size_t>(count));
  std::vector<std::array<int, modes>> from(static_cast<std::size_t>(count));
  std::array<std::size_t, modes> best{};
  for (int mode = 0; mode < modes; ++mode) {
    best[mode] = start_cost(0, mode);
    starts[0][mode] = true;
    from[0][mode] = mode;
  }
  for (int row = 1; row < count; ++row) {
    const int cheapest =
        static_cast<int>(std::min_element(best.begin(), best.end()) - best.begin());
    std::array<std::size_t, modes> next{};
    for (int mode = 0; mode < modes; ++mode) {
      const std::size_t going_on = best[mode] + costs[static_cast<std::size_t>(row)][mode];
      const std::size_t starting = best[cheapest] + start_cost(row, mode);
      auto& start = starts[static_cast<std::size_t>(row)][mode];
      start = starting < going_on;
      next[mode] = start ? starting : going_on;
      from[static_cast<std::size_t>(row)][mode] = start ? cheapest : mode;
    }
    best = next;
  }
  // Back from the last row: where each block starts, and its mode.
  std::vector<int> row_modes(static_cast<std::size_t>(count));
  std::vector<bool> block_starts(static_cast<std::size_t>(count));
  int mode = static_cast<int>(std::min_element(best.begin(), best.end()) - best.begin());
  for (int row = count - 1; row >= 0; --row) {
    row_modes[static_cast<std::size_t>(row)] = mode;
    block_starts[static_cast<std::size_t>(row)] = starts[static_cast<std::size_t>(row)][mode];
    mode = from[static_cast<std::size_t>(row)][mode];
  }
  // The blocks, each ended before it would pass image_block_bytes or the most rows.
  std::vector<BlockSpan> blocks;
  std::size_t block_size = 0;
  for (int row = 0; row < count; ++row) {
    const auto index = static_cast<std::size_t>(row);
    const int row_mode = row_modes[index];
    std::size_t cost =
        block_starts[index] ? start_cost(row, row_mode) - header : costs[index][row_mode];
    const bool full =
        !blocks.empty() && (block_size + cost > image_block_bytes ||
                            blocks.back().count == static_cast<int>(largest_row_count));
    if (block_starts[index] || full) {
      cost = start_cost(row, row_mode) - header;
      blocks.push_back({row, 0});
      block_size = 0;
    }
    ++blocks.back().count;
    block_size += cost;
  }
  return blocks;
}

std::string uncompressed_block(const std::uint8_t* rows, std::size_t row_bytes, int count) {
  const std::size_t padded = padded_row_bytes(row_bytes);
  std::string out(padded * static_cast<std::size_t>(count), '\0');
  for (int row = 0; row < count; ++row) {
    std::copy_n(rows + static_cast<std::size_t>(row) * row_bytes, row_bytes,
                out.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * padded));
  }
  return out;
}

std::string run_length_block(const std::uint8_t* rows, std::size_t row_bytes, int count) {
  const std::string padded = uncompressed_block(rows, row_bytes, count);
  std::string out(2 * padded.size() + 1, '\0');
  const std::size_t length =
      encode_packbits_row(reinterpret_cast<const std::uint8_t*>(padded.data()), padded.size(),
                          reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(length);
  return out;
}

void first_row_seed(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                    std::uint8_t* seed) {
  for (std::size_t index = 0; index < row_bytes; ++index) {
    // A byte that differs from the seed is replaced; one that is 0 in both rows is left alone.
    const bool both_zero = row[index] == 0 && (above == nullptr || above[index] == 0);
    seed[index] = both_zero ? 0 : static_cast<std::uint8_t>(above == nullptr ? 0 : ~row[index]);
  }
}

bool delta_row_block(const std::uint8_t* rows, std::size_t row_bytes, int count,
                     const std::uint8_t* above, std::string* out) {
  out->clear();
  std::vector<std::uint8_t> coded(2 * row_bytes + 2);
  std::vector<std::uint8_t> first_seed(row_bytes);
  first_row_seed(rows, above, row_bytes, first_seed.data());
  for (int row = 0; row < count; ++row) {
    const std::uint8_t* bytes = rows + static_cast<std::size_t>(row) * row_bytes;
    const std::uint8_t* seed = row == 0 ? first_seed.data() : bytes - row_bytes;
    const std::size_t length = encode_delta_row_full(bytes, seed, row_bytes, coded.data());
    if (length > largest_row_count) {
      return false;
    }
    out->push_back(static_cast<char>(length & 0xFF));
    out->push_back(static_cast<char>(length >> 8));
    out->append(reinterpret_cast<const char*>(coded.data()), length);
  }
  return true;
}

ImageBlock encode_image_block(const std::uint8_t* rows, std::size_t row_bytes, int count,
                              const std::uint8_t* above) {
  ImageBlock best{CompressMode::none, uncompressed_block(rows, row_bytes, count)};
  std::string run_length = run_length_block(rows, row_bytes, count);
  if (run_length.size() < best.data.size()) {
    best = {CompressMode::run_length, std::move(run_length)};
  }
  std::string delta;
  if (delta_row_block(rows, row_bytes, count, above, &delta) && delta.size() < best.data.size()) {
    best = {CompressMode::delta_row, std::move(delta)};
  }
  return best;
}

}  // namespace ppm2pcl::pclxl
