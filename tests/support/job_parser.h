// A reader of the PCL raster jobs that ppm2pcl writes, for checking whole jobs: it walks the
// commands, steps over the data of each transfer, and replays the rows of every page as a
// printer would, through the palette where the page has one.
//
// It also models where a PCL 5 printer puts each page on its sheet, from the printer's rules
// rather than from our writer:
// - The sheet comes from the page size command ESC&l#A (letter until one is given).
// - The logical page, on which the cursor moves, is inset from the sheet: by the portrait offset
//   from the left edge in portrait, by the landscape offset along the sheet's length in
//   landscape. Landscape turns the coordinates a quarter turn counterclockwise: the landscape
//   page's top left corner is the sheet's bottom left corner, x runs up the sheet and y to its
//   right.
// - Left and top offset registration (ESC&l#U, ESC&l#Z, decipoints) move the logical page right
//   and down on the sheet as it lies in portrait. On the back of a duplex sheet the printer
//   mirrors them across the binding: the left one with long-edge binding, the top one with
//   short-edge binding.
// - Cursor y counts from the top margin (ESC&l#E lines of 1/6 inch; 1/2 inch after a reset, a
//   page size or an orientation command). Until ESC*p#x#Y places it, the cursor stands on the
//   first line, 3/4 of a line below the top margin. ESC&u#D sets its unit (default 1/300 inch),
//   one of the divisors of 7200 from 96 up: a smaller unit is read as 96, a larger as 7200 and
//   any other as the next divisor.
// - ESC*r#A starts the raster at the cursor (1, 3) or at the logical page's left edge (0, 2);
//   2 and 3 scale it to ESC*t#H by ESC*t#V decipoints. Presentation mode 3 (ESC*r3F) runs the
//   rows along the sheet's width whatever the orientation; mode 0 along the page's.
// - A form feed turns a duplex sheet over, or starts the next one. A page size command leaves
//   the printer on the side it is on. ESC&a1G (front side selection) ejects a page that has
//   marks like a form feed, and its sheet with it, so the next page starts the front of a new
//   sheet; on a page without marks it does nothing.
// - A sheet goes out in as many copies as ESC&l#X asks for when it goes out (when the next sheet
//   starts, or at the reset or the end of the job); a reset asks for one again.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/method3_decoder.h"

namespace ppm2pcl::testing {

// Where the printer puts a page, in dots at the page's raster resolution, in the page's
// orientation, from the sheet's top left corner as that orientation sees it.
struct SheetPlacement {
  int paper_code = 2;
  bool landscape = false;
  int sheet = 1;           // counted from 1
  bool back_side = false;  // on the back of a duplex sheet
  double sheet_width = 0;  // the sheet, in the page's orientation
  double sheet_height = 0;
  double left = 0;  // the top left corner of the image's first pixel
  double top = 0;
  double pixel_width = 1;  // the size of one image pixel on the sheet
  double pixel_height = 1;
  bool rows_follow_orientation = true;  // false where a landscape page's rows run across it
};

struct ParsedPage {
  long long announced_rows = -1;  // from ESC*r#T
  long long announced_cols = -1;  // from ESC*r#S
  // No configure image data: 1 bit a pixel, 1 for black, as monochrome (PCL 5e) printers take
  // raster; its pixels are black or white. A page's rows that never came (skipped with ESC*b#Y,
  // or left out at its end) are white.
  bool one_bit = true;
  int bits_per_index = 0;  // with configure image data: 0 for 24-bit direct colour
  std::map<long long, std::array<std::uint8_t, 3>> palette;
  std::vector<Bytes> rows;            // every transferred row, decoded against the seed row
  std::vector<Bytes> pixels;          // the same rows as red, green, blue bytes for each pixel
  long long transfers = 0;            // the rows transferred, also where they are not kept
  long long skipped_rows = 0;         // the white rows of ESC*b#Y
  bool ends_raster_graphics = false;  // ESC*r0C seen after the rows
  SheetPlacement placement;           // set when the raster starts
  bool sent_page_size = false;        // the page's setup held a page size command
  int copies = 1;                     // the copies the printer makes of the page's sheet
  // The printer's paper handling when the raster starts, as the job's commands left it; a
  // reset (ESC E) returns each to the printer's own, and prints the sheet that holds a page.
  int paper_source = 0;         // ESC&l#H, 0 for the printer's own tray
  int duplex = 0;               // ESC&l#S
  int media_type = -1;          // ESC&l#M, -1 for the printer's own
  std::string media_type_name;  // ESC&n#Wd
};

struct ParsedJob {
  std::vector<ParsedPage> pages;
  int form_feeds = 0;           // each between the end of one page and the start of the next
  int side_selections = 0;      // ESC&a1G that ended a page in place of a form feed
  int copies = 1;               // ESC&l#X
  int duplex = 0;               // ESC&l#S: 0 simplex, 1 long-edge, 2 short-edge binding
  int paper_source = 0;         // ESC&l#H, the tray: 0 where none is named
  int media_type = -1;          // ESC&l#M: 0 plain ... 4 transparency; -1 where none is named
  std::string media_type_name;  // ESC&n#Wd and the name, where a type is selected by name
  int output_bin = 0;           // ESC&l#G: 1 upper (face down), 2 rear (face up); 0 where none
  // The PJL lines around the PCL job, without their line feeds, where the job has them.
  std::vector<std::string> pjl_opening;
  std::vector<std::string> pjl_closing;
};

// The job's pages, or nothing with `problem` set when the bytes are not a well-formed job:
// an unknown or cut command, a transfer whose data runs past the end or decodes past the row
// width, an index without a palette entry, a form feed anywhere but between pages, a number
// written with a plus, a trailing zero or more than 4 decimals, or PJL that is not a job.
// Without `keep_rows`, the rows are decoded and checked but not kept (for full pages at high
// resolutions).
std::optional<ParsedJob> parse_job(const std::string& bytes, std::string* problem = nullptr,
                                   bool keep_rows = true);

// How page `printed` differs from page `expected` in where it lands and what it shows: its
// paper, orientation, corner and pixel size, then its pixels; empty where it does not.
std::string page_difference(const ParsedPage& printed, const ParsedPage& expected);

// The sheet of each page (counted from 1) and whether the page is on its back, in order.
std::vector<std::pair<int, bool>> sheet_sides(const ParsedJob& job);

}  // namespace ppm2pcl::testing
