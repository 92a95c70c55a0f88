// tesarn: the pixels of a whole image, as ppm_readppm returns them.
//
// Every row is 3 × cols samples, red, green, blue for each pixel from left to right. A wide array
// holds each sample as a `sample`, row after row. A narrow array holds each as a byte, for images
// whose maxval is at most 255, and may hold its rows as records:
//   - a row that repeats the row above is not held again;
//   - a row that is long runs of equal pixels (the blank and the ruled rows of a printed page,
//     and most rows of text) is held as its runs;
//   - any other row as its bytes.
// A letter page of text at 600 dpi is 100 MB of bytes and about 3 MB in records. The rows of a
// raw PPM and of a raw PBM (a renderer's pages in colour and in black and white) are held so; a
// PBM's runs are found from its bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tesarn/memory.h"

namespace tesarn {

using sample = std::uint32_t;

// Pixels of one colour, 0xRRGGBB, side by side in a row of a narrow array.
struct pixel_run {
  std::uint32_t colour;
  std::uint32_t length;
};

class pixel_array {
 public:
  // How a narrow array keeps its rows.
  enum class layout { wide, narrow, narrow_records };
  // Rows narrower than this are held as bytes: the record table takes 8 bytes a row, a few
  // percent of a row of 64 pixels, and records of narrower rows would save too little.
  static constexpr int least_columns_for_records = 64;

  pixel_array() = default;
  // An array over `storage`, which must have room for storage_bytes(rows, samples_per_row, form).
  pixel_array(mapped_block storage, std::size_t samples_per_row, layout form);
  // The bytes of storage that an array of this size and layout may need.
  static std::optional<std::size_t> storage_bytes(std::size_t rows, std::size_t samples_per_row,
                                                  layout form);

  bool narrow() const noexcept { return form_ != layout::wide; }
  // Row `index` of an array that is not narrow.
  const sample* row(std::size_t index) const noexcept {
    return static_cast<const sample*>(storage_.data()) + index * samples_per_row_;
  }
  // Row `index` of a narrow array, as 3 × cols bytes: a row held as runs is written out into
  // `expanded`, which has room for a row, and the result points there.
  const std::uint8_t* narrow_row(std::size_t index, std::uint8_t* expanded) const noexcept;
  // The runs that row `index` of a narrow array is held as; empty where it is held otherwise.
  std::span<const pixel_run> row_runs(std::size_t index) const noexcept;
  // The bits that row `index` of a bitmap in records is held as ((cols + 7) / 8 bytes, the most
  // significant bit leftmost, 1 for a black pixel; the bits past the last pixel mean nothing);
  // nullptr where it is held otherwise.
  const std::uint8_t* row_bits(std::size_t index) const noexcept;
  // Whether row `index` holds the same samples as the row above it; never for row 0.
  bool repeats_row_above(std::size_t index) const noexcept;

  // For the reader of a narrow image in records: adds the next row, 3 × cols bytes. `above`, if
  // not null, holds the bytes of the row above, which spares taking apart a row that repeats it.
  void add_record_row(const std::uint8_t* row, const std::uint8_t* above);
  // For the reader of a raw bitmap in records: adds the next row from its bits (1 a black pixel,
  // 0, 0, 0; 0 a white one, 1, 1, 1), as the row above where `repeats_above` says so, otherwise
  // as its runs where they take less room than its bits, otherwise as its bits. `bits` holds 8
  // readable bytes after the row's.
  void add_bitmap_record_row(const std::uint8_t* bits, bool repeats_above);
  // Makes room in the table of records for `rows` rows, so that adding them takes no more
  // memory than their records. Throws std::bad_alloc where the system has none.
  void reserve_record_rows(std::size_t rows) { rows_.reserve(rows); }
  // For the other readers: where the samples go, row after row.
  void* data() noexcept { return storage_.data(); }

  // Gives up the memory, for the next image to reuse.
  mapped_block take_storage() noexcept { return std::move(storage_); }
  // The bytes that the array holds in memory: in records, those of its records and their table.
  std::size_t held_bytes() const noexcept {
    return form_ == layout::narrow_records ? records_end_ + rows_.capacity() * sizeof(rows_[0])
                                           : storage_.size();
  }

 private:
  // What a record holds, in the lowest bits of its entry.
  static constexpr std::uint64_t bytes_record = 0;
  static constexpr std::uint64_t runs_record = 1;
  static constexpr std::uint64_t bits_record = 2;
  static std::uint64_t entry_of(std::size_t offset, std::uint64_t kind) noexcept {
    return std::uint64_t{offset} << 2 | kind;
  }
  std::uint8_t* record(std::uint64_t entry) const noexcept {
    return static_cast<std::uint8_t*>(storage_.data()) + (entry >> 2);
  }
  static bool held_as_runs(std::uint64_t entry) noexcept { return (entry & 3) == runs_record; }
  static bool held_as_bits(std::uint64_t entry) noexcept { return (entry & 3) == bits_record; }
  std::size_t padded_row_bytes() const noexcept;

  mapped_block storage_;
  std::size_t samples_per_row_ = 0;
  layout form_ = layout::wide;
  // In records: for each row, the offset of its record in storage, shifted left by two, with
  // what the record holds in the two lowest bits. A repeated row has the entry of the row above.
  std::vector<std::uint64_t> rows_;
  std::size_t records_end_ = 0;  // where the next record goes
};

}  // namespace tesarn
