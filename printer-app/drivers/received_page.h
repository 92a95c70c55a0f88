// A raster page as a client's raster stream or PAPPL's image filters hand it over: a header
// (its size and colour space), then its lines, top to bottom, one at a time. The page is kept as
// a -multipage stream's page is kept (a row like the one above once, a row of long runs as its
// runs) with its colours counted, so that at its end it goes out as ppm2pcl -compact writes
// it. Grey lines become grey rows (red = green = blue), black-and-white lines of 1 bit black and
// white rows, and every line of a monochrome job grey; rows that never came are white.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pcl/colour_palette.h"
#include "pcl/row_scaling.h"
#include "pixmap.h"
#include "tesarn/memory.h"
#include "tesarn/pixel_array.h"

namespace ppm2pcl::printer_app {

// The widest and tallest raster page that is printed, in pixels: a side of a ledger sheet at
// 1200 dpi, twice what the printer takes.
inline constexpr unsigned most_raster_side = 20400;

// Why a raster page of this header cannot be printed ("a raster page of width 0", "raster pages
// of 16 bits a pixel cannot be printed: …"), or nothing where it can.
std::optional<std::string> raster_page_problem(const cups_page_header2_t& header);

class ReceivedPage {
 public:
  // A page of `header`, which raster_page_problem accepts, whose lines hold `line_bytes` bytes
  // (at most the header's bytes a line are read); `monochrome` turns colour lines grey.
  // Nullptr, with `problem` set, where the page's memory cannot be had; tesarn's reports
  // (tesarn::exit_request) and std::bad_alloc where the rows' cannot.
  static std::unique_ptr<ReceivedPage> start(const cups_page_header2_t& header, bool monochrome,
                                             std::size_t line_bytes, std::string* problem);

  int rows() const { return rows_; }
  int rows_received() const { return next_row_; }

  // Line `y` (cupsBytesPerLine bytes); lines above the last one given, and lines below the
  // page, are ignored, and lines skipped over are white.
  void add_line(unsigned y, const std::uint8_t* line);

  // The whole page, the rows that never came white, and its palette where it has one; the
  // page's pixels move into the image.
  Pixmap finish(std::optional<ColourPalette>* palette);

 private:
  ReceivedPage() = default;
  void add_row(const std::uint8_t* bytes);
  void add_white_rows(int until);

  int cols_ = 0;
  int rows_ = 0;
  bool grey_ = false;     // one byte a pixel
  bool black_1_ = false;  // one bit a pixel, 1 for black
  std::size_t line_bytes_ = 0;
  bool monochrome_ = false;
  bool records_ = false;
  tesarn::pixel_array pixels_;
  int next_row_ = 0;
  tesarn::byte_row row_;  // a grey or white row as red, green and blue for each pixel
  SampleScale scale_{255};
  tesarn::byte_row colour_row_;
  std::optional<ColourCount> colours_;
};

}  // namespace ppm2pcl::printer_app
