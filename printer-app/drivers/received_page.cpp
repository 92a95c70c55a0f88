/*
 * Checks a raster header and gathers a page's lines into rows of red, green and blue bytes, which
 * finish hands over as a Pixmap. Grey and black lines are converted in the shared buffer row_, and
 * add_row appends each row and counts its colours; gaps are filled with white rows through the
 * same path. Rows are only appended, so next_row_ is both the number of rows stored and the index
 * of the next one. The header must have been accepted before start is called, and finish comes
 * last, since it empties the page.
 */
#include "drivers/received_page.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ppm2pcl::printer_app {

namespace {

constexpr std::uint8_t white = 0xFF;

}  // namespace

std::optional<std::string> raster_page_problem(const cups_page_header2_t& header) {
  const unsigned bits = header.cupsBitsPerPixel;
  const bool black_1 = bits == 1 && header.cupsColorSpace == CUPS_CSPACE_K;
  if (bits != 8 && bits != 24 && !black_1) {
    return "raster pages of " + std::to_string(bits) +
           " bits a pixel cannot be printed: only black of 1 bit, and sGray and sRGB of 8 bits "
           "a colour";
  }
  if (header.cupsWidth == 0 || header.cupsHeight == 0) {
    return "a raster page of " + std::string(header.cupsWidth == 0 ? "width " : "height ") + "0";
  }
  if (header.cupsWidth > most_raster_side || header.cupsHeight > most_raster_side) {
    return "a raster page of " + std::to_string(header.cupsWidth) + " by " +
           std::to_string(header.cupsHeight) +
           " pixels is larger than the printer takes (at most " + std::to_string(most_raster_side) +
           " pixels a side)";
  }
  // Lines of 1 bit are rounded up to whole bytes: a width of 2550 needs (2550 + 7) / 8 = 319
  // bytes, and 7650 in colour at 24 bits.
  const std::size_t line_bytes = black_1 ? (std::size_t{header.cupsWidth} + 7) / 8
                                         : std::size_t{header.cupsWidth} * (bits / 8);
  if (header.cupsBytesPerLine != line_bytes) {
    return "a raster page of width " + std::to_string(header.cupsWidth) + " cannot have " +
           std::to_string(header.cupsBytesPerLine) + " bytes a line";
  }
  return std::nullopt;
}

std::unique_ptr<ReceivedPage> ReceivedPage::start(const cups_page_header2_t& header,
                                                  bool monochrome, std::size_t line_bytes,
                                                  std::string* problem) {
  std::unique_ptr<ReceivedPage> page(new ReceivedPage);
  page->cols_ = static_cast<int>(header.cupsWidth);
  page->rows_ = static_cast<int>(header.cupsHeight);
  page->grey_ = header.cupsBitsPerPixel == 8;
  page->black_1_ = header.cupsBitsPerPixel == 1;
  // The smaller of the two lengths, so that a black_1 line is not read past the bytes that PAPPL
  // passes.
  page->line_bytes_ = std::min<std::size_t>(line_bytes, header.cupsBytesPerLine);
  page->monochrome_ = monochrome;
  page->records_ = page->cols_ >= tesarn::pixel_array::least_columns_for_records;
  const auto form = page->records_ ? tesarn::pixel_array::layout::narrow_records
                                   : tesarn::pixel_array::layout::narrow;
  const std::size_t row_bytes = row_byte_count(page->cols_);
  const std::optional<std::size_t> bytes =
      tesarn::pixel_array::storage_bytes(static_cast<std::size_t>(page->rows_), row_bytes, form);
  // A size that cannot be worked out ends in the same out-of-memory answer as a mapping that
  // fails.
  std::optional<tesarn::mapped_block> block =
      bytes ? tesarn::mapped_block::map(*bytes) : std::nullopt;
  if (!block) {
    *problem = "out of memory for a page of " + std::to_string(page->cols_) + " by " +
               std::to_string(page->rows_) + " pixels";
    return nullptr;
  }
  page->pixels_ = tesarn::pixel_array(std::move(*block), row_bytes, form);
  if (page->records_) {
    page->pixels_.reserve_record_rows(static_cast<std::size_t>(page->rows_));
  }
  page->row_ = tesarn::pm_allocrow(row_bytes, 1);
  page->colour_row_ = tesarn::pm_allocrow(row_bytes, 1);
  // The count works in colour_row_'s buffer, which therefore has to live as long as colours_ does.
  page->colours_.emplace(page->scale_, page->cols_, page->colour_row_.get());
  return page;
}

// Adds `bytes` (3 × cols bytes) as the next row of the page. A row held in records is compared
// with the record of the row above, so that the line handed over needs no copy of its own.
void ReceivedPage::add_row(const std::uint8_t* bytes) {
  // The row is stored before its colours are counted, because the count reads it back from pixels_
  // by its index.
  const std::size_t row_bytes = row_byte_count(cols_);
  const auto index = static_cast<std::size_t>(next_row_);
  if (records_) {
    pixels_.add_record_row(bytes, nullptr);
  } else if (row_bytes != 0) {
    std::memcpy(static_cast<std::uint8_t*>(pixels_.data()) + index * row_bytes, bytes, row_bytes);
  }
  colours_->add_image_row(pixels_, index);
  ++next_row_;
}

// Overwrites row_, so a caller must fill its own row after this call, not before. Where `until` is
// not beyond next_row_, no row is added.
void ReceivedPage::add_white_rows(int until) {
  std::memset(row_.get(), white, row_byte_count(cols_));
  while (next_row_ < until) {
    add_row(row_.get());
  }
}

void ReceivedPage::add_line(unsigned y, const std::uint8_t* line) {
  if (static_cast<int>(y) >= rows_ || static_cast<int>(y) < next_row_) {
    return;
  }
  add_white_rows(static_cast<int>(y));
  std::uint8_t* row = row_.get();
  const auto cols = static_cast<std::size_t>(cols_);
  if (black_1_) {
    // A bit of 1 is a black dot; bits past the bytes that the line holds are white.
    for (std::size_t col = 0; col < cols; ++col) {
      // The leftmost pixel is the highest bit: column 10 is in byte 1 under the mask 0x80 >> 2,
      // which is 0x20.
      const bool black = col / 8 < line_bytes_ && (line[col / 8] & (0x80 >> (col % 8))) != 0;
      row[3 * col] = row[3 * col + 1] = row[3 * col + 2] = black ? 0 : white;
    }
  } else if (grey_) {
    for (std::size_t col = 0; col < cols; ++col) {
      row[3 * col] = row[3 * col + 1] = row[3 * col + 2] = line[col];
    }
  } else if (monochrome_) {
    // The luma of sRGB, as the printer would see it in grey.
    for (std::size_t col = 0; col < cols; ++col) {
      // The weights add up to 1000, so white stays 255, and the 500 rounds to the nearest value.
      // Pure red gives (299 × 255 + 500) / 1000 = 76.
      const unsigned grey =
          (299u * line[3 * col] + 587u * line[3 * col + 1] + 114u * line[3 * col + 2] + 500) / 1000;
      row[3 * col] = row[3 * col + 1] = row[3 * col + 2] = static_cast<std::uint8_t>(grey);
    }
  } else {
    // An sRGB line is already the row's bytes.
    add_row(line);
    return;
  }
  add_row(row);
}

Pixmap ReceivedPage::finish(std::optional<ColourPalette>* palette) {
  // Rows still missing must be added while pixels_ is here, before it moves into the image.
  add_white_rows(rows_);
  Pixmap image;
  image.cols = cols_;
  image.rows = rows_;
  image.maxval = 255;
  image.pixels = std::move(pixels_);
  *palette = colours_->palette();
  return image;
}

}  // namespace ppm2pcl::printer_app
