// A reader of the PCL raster jobs that ppm2pcl writes, for checking whole jobs: it walks the
// commands, steps over the data of each transfer, and replays the rows as a printer would.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/method3_decoder.h"

namespace ppm2pcl::testing {

struct ParsedJob {
  long long announced_rows = -1;      // from ESC*r#T
  long long announced_cols = -1;      // from ESC*r#S
  std::vector<Bytes> rows;            // every transferred row, decoded against the seed row
  bool ends_raster_graphics = false;  // ESC*r0C seen after the rows
};

// The job's rows, or nothing with `problem` set when the bytes are not a well-formed job:
// an unknown or cut command, a transfer whose data runs past the end, a plain row of the wrong
// length, or a method-3 row that does not decode within the row width.
std::optional<ParsedJob> parse_job(const std::string& bytes, std::string* problem = nullptr);

}  // namespace ppm2pcl::testing
