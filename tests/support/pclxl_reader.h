// A reader of the PCL XL jobs that ppm2pcl writes, written from the format's description, for
// the tests: it reads a job back to its pages of pixels, with their paper, orientation, tray,
// duplex side and copies, and refuses what a printer would refuse: a value of the wrong type for
// an attribute, an enumeration's value that it does not have, a missing attribute, an operator
// out of its place, a palette of other than 2, 16 or 256 colours or other than one colour for
// each index, a block whose data does not decode to its rows, and data past the image. A delta-row
// block is decoded three times: from zeros, from the row before it, and from the last row of the
// last delta-row block (the readings of printers differ), and the three must agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/job_parser.h"

namespace ppm2pcl::testing {

struct PclXlImage {
  int colour_space = 0;               // 1 grey, 2 RGB
  int colour_mapping = 0;             // 0 direct, 1 indexed
  int bits = 0;                       // 1, 4 or 8 bits a pixel (for direct RGB, 8 a primary)
  std::vector<std::uint8_t> palette;  // indexed: the colours, 3 bytes (RGB) or 1 (grey) each
  int x = 0, y = 0;                   // the image's top-left corner, in session units
  int width = 0, height = 0;          // in pixels
  int destination_width = 0, destination_height = 0;
  std::size_t row_bytes = 0;       // unpadded
  std::vector<std::uint8_t> rows;  // height rows of row_bytes bytes
  std::vector<int> compressions;   // each block's CompressMode, in order
  std::vector<int> block_heights;
  std::vector<std::size_t> block_bytes;  // each block's data
};

struct PclXlPage {
  int media_size = -1;  // the MediaSize enumeration
  int orientation = -1;
  int media_source = -1;       // -1 where none is named
  std::string media_type;      // empty where none is named
  int media_destination = -1;  // the output bin; -1 where none is named
  bool duplex = false;
  int duplex_binding = -1;  // 0 horizontal (short edge), 1 vertical (long edge)
  int duplex_side = -1;     // 0 front, 1 back
  int copies = 1;
  std::vector<PclXlImage> images;
};

struct PclXlJob {
  std::string pjl;     // the PJL before each stream, as it came
  std::string header;  // the stream header line
  int resolution_x = 0, resolution_y = 0;
  std::vector<PclXlPage> pages;
};

// The job in `bytes`, or nothing with `problem` set.
std::optional<PclXlJob> read_pclxl_job(const std::string& bytes, std::string* problem);

// The rows that one ReadImage block's `data` holds in CompressMode `mode` (0, 1 or 3): `rows`
// rows of `row_bytes` bytes, a delta-row block decoded against `seed`; nothing where the data
// does not decode to exactly those rows.
std::optional<std::vector<std::uint8_t>> decode_pclxl_block(int mode, const std::string& data,
                                                            std::size_t rows, std::size_t row_bytes,
                                                            const std::vector<std::uint8_t>& seed);

// The RGB of each pixel of an image's row `row` (indexed and grey pixels looked up and spread),
// 3 bytes a pixel.
std::vector<std::uint8_t> rgb_row(const PclXlImage& image, int row);

// The page as the PCL 5 job parser gives a page (job_parser.h): its paper by PCL 5's code, its
// orientation, its first image's corner, pixel size and pixels, to compare with a PCL 5 page.
// With `frame`, the PCL 5 page to compare with: an image that leaves out the white around its
// ink (an RGB page of ours does) and lies within the frame's image is set back into the frame's
// place and size, white around it, as it prints on the sheet; a page without an image is the
// frame's size of white.
ParsedPage as_pcl5_page(const PclXlPage& page, const ParsedPage* frame = nullptr);

// How the paper handling of PCL XL page `index` of `job` differs from that of the same page of
// the PCL 5 job `pcl5`: its duplex mode and binding (in the page's own orientation), its side of
// the sheet, its tray, its kind of paper and its output bin; empty where it does not.
std::string page_handling_difference(const PclXlJob& job, const ParsedJob& pcl5, std::size_t index);

}  // namespace ppm2pcl::testing
