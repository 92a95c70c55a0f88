// A reader of the PCL raster jobs that ppm2pcl writes, for checking whole jobs: it walks the
// commands, steps over the data of each transfer, and replays the rows of every page as a
// printer would, through the palette where the page has one.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/method3_decoder.h"

namespace ppm2pcl::testing {

struct ParsedPage {
  long long announced_rows = -1;  // from ESC*r#T
  long long announced_cols = -1;  // from ESC*r#S
  int bits_per_index = 0;         // 0 for 24-bit direct colour
  std::map<long long, std::array<std::uint8_t, 3>> palette;
  std::vector<Bytes> rows;            // every transferred row, decoded against the seed row
  std::vector<Bytes> pixels;          // the same rows as red, green, blue bytes for each pixel
  bool ends_raster_graphics = false;  // ESC*r0C seen after the rows
};

struct ParsedJob {
  std::vector<ParsedPage> pages;
  int form_feeds = 0;  // each between the end of one page and the start of the next
};

// The job's pages, or nothing with `problem` set when the bytes are not a well-formed job:
// an unknown or cut command, a transfer whose data runs past the end or decodes past the row
// width, an index without a palette entry, or a form feed anywhere but between pages.
std::optional<ParsedJob> parse_job(const std::string& bytes, std::string* problem = nullptr);

}  // namespace ppm2pcl::testing
