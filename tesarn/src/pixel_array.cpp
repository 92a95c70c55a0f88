#include "tesarn/pixel_array.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace tesarn {

namespace {

constexpr std::size_t samples_per_pixel = 3;
// A record of runs starts with their number, in a word of its own; records start on such words.
constexpr std::size_t record_alignment = 8;

std::size_t padded(std::size_t bytes) {
  return (bytes + record_alignment - 1) / record_alignment * record_alignment;
}

// How many pixels from `pixel` on, up to `count`, have its colour: a byte that equals the byte one
// pixel earlier continues the run. Long runs go 64 bytes a step through the C library's
// vectorised comparison, and then eight bytes at a time.
std::size_t same_colour_run(const std::uint8_t* pixel, std::size_t count) {
  const std::uint8_t* next = pixel + samples_per_pixel;
  const std::size_t bytes = (count - 1) * samples_per_pixel;
  constexpr std::size_t block = 64;
  std::size_t equal = 0;
  while (equal + block <= bytes && std::memcmp(next + equal, pixel + equal, block) == 0) {
    equal += block;
  }
  for (; equal + sizeof(std::uint64_t) <= bytes; equal += sizeof(std::uint64_t)) {
    std::uint64_t ahead = 0;
    std::uint64_t behind = 0;
    std::memcpy(&ahead, next + equal, sizeof ahead);
    std::memcpy(&behind, pixel + equal, sizeof behind);
    if (ahead != behind) {
      const std::uint64_t differ = ahead ^ behind;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                 : std::countl_zero(differ);
      return 1 + (equal + static_cast<std::size_t>(bit) / 8) / samples_per_pixel;
    }
  }
  while (equal < bytes && next[equal] == pixel[equal]) {
    ++equal;
  }
  return 1 + equal / samples_per_pixel;
}

std::uint32_t colour_of(const std::uint8_t* pixel) {
  return std::uint32_t{pixel[0]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[2];
}

// Writes `length` pixels of `colour` at `out`: the first one, then copies of what is written,
// doubling each time, so that a long run costs a few copies.
void fill_run(std::uint8_t* out, std::uint32_t colour, std::size_t length) {
  out[0] = static_cast<std::uint8_t>(colour >> 16);
  out[1] = static_cast<std::uint8_t>(colour >> 8);
  out[2] = static_cast<std::uint8_t>(colour);
  const std::size_t total = length * samples_per_pixel;
  for (std::size_t done = samples_per_pixel; done < total;) {
    const std::size_t part = std::min(done, total - done);
    std::memcpy(out + done, out, part);
    done += part;
  }
}

}  // namespace

pixel_array::pixel_array(mapped_block storage, std::size_t samples_per_row, layout form)
    : storage_(std::move(storage)), samples_per_row_(samples_per_row), form_(form) {}

std::optional<std::size_t> pixel_array::storage_bytes(std::size_t rows, std::size_t samples_per_row,
                                                      layout form) {
  switch (form) {
    case layout::wide: {
      const std::optional<std::size_t> samples = checked_product(rows, samples_per_row);
      return samples ? checked_product(*samples, sizeof(sample)) : std::nullopt;
    }
    case layout::narrow:
      return checked_product(rows, samples_per_row);
    case layout::narrow_records:
      if (samples_per_row > SIZE_MAX - record_alignment) {
        return std::nullopt;
      }
      return checked_product(rows, padded(samples_per_row));
  }
  return std::nullopt;
}

std::size_t pixel_array::padded_row_bytes() const noexcept {
  return padded(samples_per_row_);
}

const std::uint8_t* pixel_array::narrow_row(std::size_t index,
                                            std::uint8_t* expanded) const noexcept {
  if (form_ != layout::narrow_records) {
    return static_cast<const std::uint8_t*>(storage_.data()) + index * samples_per_row_;
  }
  const std::uint64_t entry = rows_[index];
  if (held_as_bits(entry)) {
    // A bit of 1 is a black pixel, 0, 0, 0; a bit of 0 a white one, 1, 1, 1.
    const std::uint8_t* bits = record(entry);
    const std::size_t cols = samples_per_row_ / samples_per_pixel;
    for (std::size_t col = 0; col < cols; ++col) {
      const std::uint8_t value = (bits[col >> 3] >> (7 - (col & 7)) & 1) != 0 ? 0 : 1;
      expanded[3 * col] = expanded[3 * col + 1] = expanded[3 * col + 2] = value;
    }
    return expanded;
  }
  if (!held_as_runs(entry)) {
    return record(entry);
  }
  std::uint8_t* out = expanded;
  for (const pixel_run& run : row_runs(index)) {
    fill_run(out, run.colour, run.length);
    out += run.length * samples_per_pixel;
  }
  return expanded;
}

const std::uint8_t* pixel_array::row_bits(std::size_t index) const noexcept {
  if (form_ != layout::narrow_records || !held_as_bits(rows_[index])) {
    return nullptr;
  }
  return record(rows_[index]);
}

std::span<const pixel_run> pixel_array::row_runs(std::size_t index) const noexcept {
  if (form_ != layout::narrow_records || !held_as_runs(rows_[index])) {
    return {};
  }
  const std::uint8_t* at = record(rows_[index]);
  std::uint64_t count = 0;
  std::memcpy(&count, at, sizeof count);
  return {reinterpret_cast<const pixel_run*>(at + record_alignment), count};
}

bool pixel_array::repeats_row_above(std::size_t index) const noexcept {
  if (index == 0) {
    return false;
  }
  // Records were compared as they were added: a new record holds a row unlike the one above.
  if (form_ == layout::narrow_records) {
    return rows_[index] == rows_[index - 1];
  }
  const std::size_t bytes = samples_per_row_ * (form_ == layout::wide ? sizeof(sample) : 1);
  const auto* memory = static_cast<const std::uint8_t*>(storage_.data());
  return bytes != 0 &&
         std::memcmp(memory + index * bytes, memory + (index - 1) * bytes, bytes) == 0;
}

void pixel_array::add_record_row(const std::uint8_t* row, const std::uint8_t* above_bytes) {
  const std::size_t cols = samples_per_row_ / samples_per_pixel;
  const bool above = !rows_.empty();
  const std::uint64_t above_entry = above ? rows_.back() : 0;
  // The row is compared with the bytes of the row above first, where they are at hand: the
  // cheapest test of all.
  if (above && above_bytes == nullptr && (above_entry & 3) == bytes_record) {
    above_bytes = record(above_entry);
  }
  const bool compared = above && above_bytes != nullptr;
  if (compared && std::memcmp(above_bytes, row, samples_per_row_) == 0) {
    rows_.push_back(above_entry);
    return;
  }
  // The runs go where the next record would, as long as they take less room than the bytes.
  std::uint8_t* at = static_cast<std::uint8_t*>(storage_.data()) + records_end_;
  auto* runs = reinterpret_cast<pixel_run*>(at + record_alignment);
  const std::size_t most_runs = (padded_row_bytes() - record_alignment) / sizeof(pixel_run);
  std::uint64_t count = 0;
  std::size_t col = 0;
  while (col < cols && count < most_runs) {
    const std::uint8_t* pixel = row + col * samples_per_pixel;
    const std::size_t length = same_colour_run(pixel, cols - col);
    runs[count++] = pixel_run{colour_of(pixel), static_cast<std::uint32_t>(length)};
    col += length;
  }
  if (col == cols) {
    if (above && !compared && held_as_runs(above_entry)) {
      const std::span<const pixel_run> above_runs = row_runs(rows_.size() - 1);
      if (above_runs.size() == count &&
          std::memcmp(above_runs.data(), runs, count * sizeof(pixel_run)) == 0) {
        rows_.push_back(above_entry);
        return;
      }
    }
    std::memcpy(at, &count, sizeof count);
    rows_.push_back(entry_of(records_end_, runs_record));
    records_end_ += record_alignment + count * sizeof(pixel_run);
    return;
  }
  std::memcpy(at, row, samples_per_row_);
  rows_.push_back(entry_of(records_end_, bytes_record));
  records_end_ += padded_row_bytes();
}

void pixel_array::add_bitmap_record_row(const std::uint8_t* bits, bool repeats_above) {
  if (repeats_above && !rows_.empty()) {
    rows_.push_back(rows_.back());
    return;
  }
  constexpr std::uint32_t black = 0x000000;
  constexpr std::uint32_t white = 0x010101;
  const std::size_t cols = samples_per_row_ / samples_per_pixel;
  const std::size_t row_bytes = (cols + 7) / 8;
  // A run starts at every change of colour: a row whose runs would take more room than its bits
  // is held as its bits.
  static const std::array<std::uint8_t, 512> changes_of = [] {
    // The changes of colour into and within a byte, by the last bit before it and the byte.
    std::array<std::uint8_t, 512> table{};
    for (unsigned entry = 0; entry < 512; ++entry) {
      const unsigned value = entry & 0xFF;
      const unsigned before = entry >> 8;
      unsigned changes = 0;
      for (unsigned differ = (value ^ (value >> 1 | before << 7)) & 0xFF; differ != 0;
           differ &= differ - 1) {
        ++changes;
      }
      table[entry] = static_cast<std::uint8_t>(changes);
    }
    return table;
  }();
  std::size_t changes = 0;
  for (std::size_t byte = 0; byte < row_bytes; ++byte) {
    const unsigned before = byte == 0 ? bits[0] >> 7 : (bits[byte - 1] & 1);
    changes += changes_of[before << 8 | bits[byte]];
  }
  std::uint8_t* at = static_cast<std::uint8_t*>(storage_.data()) + records_end_;
  if ((changes + 1) * sizeof(pixel_run) >= row_bytes) {
    std::memcpy(at, bits, row_bytes);
    rows_.push_back(entry_of(records_end_, bits_record));
    records_end_ += padded(row_bytes);
    return;
  }
  // Eight bytes at a time, most significant bit first; `bits` holds 8 bytes beyond the row.
  const auto word_at = [bits](std::size_t byte) {
    std::uint64_t word = 0;
    std::memcpy(&word, bits + byte, sizeof word);
    return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
  };
  auto* runs = reinterpret_cast<pixel_run*>(at + record_alignment);
  std::uint64_t count = 0;
  std::size_t col = 0;
  while (col < cols) {
    const bool is_black = (bits[col >> 3] >> (7 - (col & 7)) & 1) != 0;
    // The first bit after `col` of the other colour.
    std::size_t end = col;
    while (end < cols) {
      const std::size_t byte = end >> 3;
      std::uint64_t differ = word_at(byte);
      if (is_black) {
        differ = ~differ;
      }
      differ <<= end & 7;
      if (differ != 0) {
        end += static_cast<std::size_t>(std::countl_zero(differ));
        break;
      }
      end = (byte + sizeof differ) * 8;
    }
    end = std::min(end, cols);
    runs[count++] = pixel_run{is_black ? black : white, static_cast<std::uint32_t>(end - col)};
    col = end;
  }
  std::memcpy(at, &count, sizeof count);
  rows_.push_back(entry_of(records_end_, runs_record));
  records_end_ += record_alignment + count * sizeof(pixel_run);
}

}  // namespace tesarn
