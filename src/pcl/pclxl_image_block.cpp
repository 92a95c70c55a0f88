#include "pcl/pclxl_image_block.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "pcl/byte_compare.h"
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
                                   const std::uint8_t* above, PlannedDeltaRows* delta_rows) {
  // What each row costs in each coding: padded as it is; PackBits-coded (a block's runs may
  // also cross rows, which only makes it shorter); delta-coded against the row above, or as the
  // first row of a block, every byte replaced where it or the row above is not 0. A coding that
  // passes `enough` is counted as that much: past it, a row goes cheaper uncompressed.
  constexpr std::size_t header = 20;  // ReadImage with its attributes and its data's length
  const std::size_t padded = padded_row_bytes(row_bytes);
  const std::size_t enough = padded + header;
  constexpr int modes = 3;  // none, run length, delta row
  std::vector<std::array<std::size_t, modes>> costs(static_cast<std::size_t>(count));
  // Each row's cost as the first of a delta-row block.
  std::vector<std::size_t> first_delta(static_cast<std::size_t>(count));
  const std::vector<std::uint8_t> zeros(row_bytes, 0);
  std::vector<std::uint8_t> replaced(row_bytes);
  std::vector<std::uint8_t> padded_row(padded, 0);
  // The least that a delta row coding replacing `changed` bytes takes, a command byte for each 8:
  // where that is already `enough`, as for a photograph's rows, the coding is not counted.
  const auto least_delta = [](std::size_t changed) { return changed + (changed + 7) / 8; };
  // The length of the first row of a delta-row block that replaces the bytes not 0 in `set`.
  const auto first_length = [&](const std::uint8_t* set) {
    const std::size_t least = least_delta(count_changed_bytes(set, zeros.data(), row_bytes));
    return least >= enough ? least : delta_row_full_length(set, zeros.data(), row_bytes, enough);
  };
  if (delta_rows != nullptr) {
    delta_rows->offsets.assign(static_cast<std::size_t>(count), PlannedDeltaRows::none);
    delta_rows->lengths.assign(static_cast<std::size_t>(count), 0);
  }
  std::size_t delta_room_used = 0;
  // A row's delta-row coding against the row above: written where the plan keeps them, counted
  // where it does not. Coding stops once it reaches `enough`, where only its being too long
  // counts.
  const auto delta_length = [&](std::size_t index, const std::uint8_t* bytes,
                                const std::uint8_t* before) {
    if (delta_rows == nullptr) {
      return delta_row_full_length(bytes, before, row_bytes, enough);
    }
    // A coding stops at the end of the replacement that reaches `enough`: a row's worth more.
    std::uint8_t* coded =
        delta_rows->room.room(delta_room_used + enough + 2 * row_bytes, delta_room_used) +
        delta_room_used;
    const std::size_t length = encode_delta_row_full(bytes, before, row_bytes, coded, enough);
    if (length < enough) {
      delta_rows->offsets[index] = delta_room_used;
      delta_rows->lengths[index] = length;
      delta_room_used += length;
    }
    return length;
  };
  bool repeats = false;  // the row before was the same as the one before it
  for (int row = 0; row < count; ++row) {
    const auto index = static_cast<std::size_t>(row);
    const std::uint8_t* bytes = rows + index * row_bytes;
    const std::uint8_t* before = row > 0 ? bytes - row_bytes : above;
    auto& cost = costs[index];
    cost[0] = padded;
    if (row > 0 && std::memcmp(bytes, before, row_bytes) == 0) {
      // A row like the one above costs what that one does, and as the first row of a block what
      // its own bytes that are not 0 take, as the row above did where it repeated its own.
      cost[1] = costs[index - 1][1];
      cost[2] = 2;
      first_delta[index] = repeats ? first_delta[index - 1] : 2 + first_length(bytes);
      repeats = true;
      continue;
    }
    repeats = false;
    const std::uint8_t* padded_bytes = bytes;
    if (padded != row_bytes) {
      std::copy_n(bytes, row_bytes, padded_row.begin());
      padded_bytes = padded_row.data();
    }
    // Each run of equal bytes costs at least a byte, and a packet holds at most 128 runs: a row
    // of many runs, such as a photograph's, is known to take enough without coding it.
    const std::size_t runs = 1 + count_changed_bytes(padded_bytes, padded_bytes + 1, padded - 1);
    const std::size_t least_runs =
        runs + (runs + longest_packbits_packet - 1) / longest_packbits_packet;
    cost[1] = least_runs >= enough ? least_runs : packbits_row_length(padded_bytes, padded, enough);
    // The bytes that its delta row coding replaces: those that changed from the row above, and
    // as the first row of a block, those that are not 0 in one of the two. A byte that changed is
    // one of the second: where the first are enough, so are the second, as in a photograph.
    const std::size_t changed =
        count_changed_bytes(bytes, before != nullptr ? before : zeros.data(), row_bytes);
    std::size_t delta = least_delta(changed);
    std::size_t first = delta;
    if (delta < enough) {
      const std::uint8_t* set = bytes;
      if (before != nullptr) {
        for (std::size_t at = 0; at < row_bytes; ++at) {
          replaced[at] = bytes[at] | before[at];
        }
        set = replaced.data();
        delta = delta_length(index, bytes, before);
      }
      first = first_length(set);
    }
    first_delta[index] = 2 + first;
    cost[2] = before != nullptr ? 2 + delta : first_delta[index];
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
  // The blocks, each ended before it would pass image_block_bytes or the most rows, with the
  // least that each coding of it takes.
  constexpr CompressMode compress_modes[modes] = {CompressMode::none, CompressMode::run_length,
                                                  CompressMode::delta_row};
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
    if (blocks.empty() || block_starts[index] || full) {
      cost = start_cost(row, row_mode) - header;
      blocks.push_back({row, 0, compress_modes[row_mode], 0, 0, first_delta[index]});
      block_size = 0;
    } else {
      // Where one row meets the next, runs across them save at most a few bytes: a run's header
      // and byte, or a literal's header.
      constexpr std::size_t saved_across_rows = 3;
      BlockSpan& block = blocks.back();
      block.least_run_length -= std::min(block.least_run_length, saved_across_rows);
      block.least_delta_row += costs[index][2];
    }
    BlockSpan& block = blocks.back();
    ++block.count;
    block.least_none += costs[index][0];
    block.least_run_length += costs[index][1];
    block_size += cost;
  }
  return blocks;
}

std::uint8_t* CodingRoom::room(std::size_t n, std::size_t kept) {
  if (n > block_.size()) {
    std::optional<tesarn::mapped_block> grown =
        tesarn::mapped_block::map(std::max(n, 2 * block_.size()));
    if (!grown) {
      throw std::bad_alloc();
    }
    std::copy_n(data(), kept, static_cast<std::uint8_t*>(grown->data()));
    block_ = std::move(*grown);
  }
  return data();
}

void copy_padded_row(const std::uint8_t* row, std::size_t row_bytes, std::size_t padded,
                     std::uint8_t* out) {
  // The last four bytes zeroed, then the row over them: its padding is what stays 0.
  std::memset(out + padded - 4, 0, 4);
  std::memcpy(out, row, row_bytes);
}

std::size_t uncompressed_block(const std::uint8_t* rows, std::size_t row_bytes, int count,
                               CodingRoom* out) {
  const std::size_t padded = padded_row_bytes(row_bytes);
  std::uint8_t* bytes = out->room(padded * static_cast<std::size_t>(count));
  if (padded == row_bytes) {
    std::memcpy(bytes, rows, padded * static_cast<std::size_t>(count));
    return padded * static_cast<std::size_t>(count);
  }
  for (int row = 0; row < count; ++row) {
    copy_padded_row(rows + static_cast<std::size_t>(row) * row_bytes, row_bytes, padded, bytes);
    bytes += padded;
  }
  return padded * static_cast<std::size_t>(count);
}

std::size_t run_length_block(const std::uint8_t* rows, std::size_t row_bytes, int count,
                             CodingRoom* padded, CodingRoom* out, std::size_t limit) {
  const std::uint8_t* bytes = rows;
  std::size_t length = row_bytes * static_cast<std::size_t>(count);
  if (padded_row_bytes(row_bytes) != row_bytes) {
    length = uncompressed_block(rows, row_bytes, count, padded);
    bytes = padded->data();
  }
  // PackBits never grows the bytes by more than a header in 128, and a packet of one byte.
  return encode_packbits_row(bytes, length,
                             out->room(length + length / longest_packbits_packet + 2), limit);
}

void first_row_seed(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                    std::uint8_t* seed) {
  for (std::size_t index = 0; index < row_bytes; ++index) {
    // A byte that differs from the seed is replaced; one that is 0 in both rows is left alone.
    const bool both_zero = row[index] == 0 && (above == nullptr || above[index] == 0);
    seed[index] = both_zero ? 0 : static_cast<std::uint8_t>(above == nullptr ? 0 : ~row[index]);
  }
}

std::optional<std::size_t> delta_row_block(const std::uint8_t* rows, std::size_t row_bytes,
                                           int count, const std::uint8_t* above, CodingRoom* out,
                                           std::size_t limit, const PlannedDeltaRows* delta_rows,
                                           int band_row) {
  // A row's coding takes at most its count, and a command byte and its offset's bytes for each
  // byte it replaces.
  const std::size_t most_per_row = 2 + 2 * row_bytes;
  std::vector<std::uint8_t> first_seed(row_bytes);
  first_row_seed(rows, above, row_bytes, first_seed.data());
  std::size_t length = 0;
  for (int row = 0; row < count; ++row) {
    const std::uint8_t* bytes = rows + static_cast<std::size_t>(row) * row_bytes;
    const std::uint8_t* seed = row == 0 ? first_seed.data() : bytes - row_bytes;
    std::uint8_t* coded = out->room(length + most_per_row, length) + length;
    // A row after the first was coded against the row above by the plan, where it kept it.
    const std::size_t planned = row > 0 && delta_rows != nullptr
                                    ? delta_rows->offsets[static_cast<std::size_t>(band_row + row)]
                                    : PlannedDeltaRows::none;
    std::size_t row_length = 0;
    if (planned != PlannedDeltaRows::none) {
      row_length = delta_rows->lengths[static_cast<std::size_t>(band_row + row)];
      std::memcpy(coded + 2, delta_rows->room.data() + planned, row_length);
    } else {
      row_length = encode_delta_row_full(bytes, seed, row_bytes, coded + 2);
    }
    if (row_length > largest_row_count || length + 2 + row_length >= limit) {
      return std::nullopt;
    }
    coded[0] = static_cast<std::uint8_t>(row_length & 0xFF);
    coded[1] = static_cast<std::uint8_t>(row_length >> 8);
    length += 2 + row_length;
  }
  return length;
}

ImageBlock encode_image_block(const std::uint8_t* rows, std::size_t row_bytes, int count,
                              const std::uint8_t* above) {
  // With nothing known of the block, every coding is tried.
  BlockCoder coder;
  const CompressMode mode = coder.code(rows, row_bytes, {0, count}, above);
  return {mode, std::string(coder.data())};
}

CompressMode BlockCoder::code(const std::uint8_t* rows, std::size_t row_bytes,
                              const BlockSpan& plan, const std::uint8_t* above,
                              const PlannedDeltaRows* delta_rows, int band_row) {
  struct Candidate {
    CompressMode mode;
    std::size_t least;
  };
  std::array<Candidate, 3> candidates = {{{CompressMode::none, plan.least_none},
                                          {CompressMode::run_length, plan.least_run_length},
                                          {CompressMode::delta_row, plan.least_delta_row}}};
  // The plan's own choice first, then the others from the least: most often the first wins and
  // the others cannot.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const Candidate& a, const Candidate& b) {
                     return (a.mode == plan.mode) > (b.mode == plan.mode) ||
                            ((a.mode == plan.mode) == (b.mode == plan.mode) && a.least < b.least);
                   });
  CompressMode best = CompressMode::none;
  best_length_ = SIZE_MAX;
  best_bytes_ = nullptr;
  for (const Candidate& candidate : candidates) {
    if (candidate.least >= best_length_) {
      continue;
    }
    std::size_t length = SIZE_MAX;
    bool in_trial = true;  // the coding is in trial_, not the rows themselves
    switch (candidate.mode) {
      case CompressMode::none:
        // Rows that need no padding go as they are.
        in_trial = padded_row_bytes(row_bytes) != row_bytes;
        length = in_trial ? uncompressed_block(rows, row_bytes, plan.count, &trial_)
                          : row_bytes * static_cast<std::size_t>(plan.count);
        break;
      case CompressMode::run_length:
        length = run_length_block(rows, row_bytes, plan.count, &padded_, &trial_, best_length_);
        break;
      case CompressMode::delta_row:
        length = delta_row_block(rows, row_bytes, plan.count, above, &trial_, best_length_,
                                 delta_rows, band_row)
                     .value_or(SIZE_MAX);
        break;
    }
    if (length < best_length_) {
      best = candidate.mode;
      best_length_ = length;
      if (in_trial) {
        std::swap(best_, trial_);
      }
      best_bytes_ = in_trial ? best_.data() : rows;
    }
  }
  return best;
}

}  // namespace ppm2pcl::pclxl
