// The settings of one conversion run, as the command line leaves them.
#pragma once

namespace ppm2pcl {

// PCL raster compression methods that the program writes. The number is the parameter of the
// set-compression-method command ESC*b#M.
enum class RasterMethod : int {
  unencoded = 0,
  run_length = 1,
  tiff_packbits = 2,
  delta_row = 3,
};

// Bits of JobSettings::reset_mask.
inline constexpr int reset_before_job = 1;
inline constexpr int reset_after_job = 2;

struct JobSettings {
  int resolution = 300;  // dots per inch, sent unchanged
  int gamma = 0;         // gamma correction value; 0 sends no gamma command
  RasterMethod compression = RasterMethod::unencoded;
  bool float_on_page = false;  // true leaves the top margin as the printer has it
  int reset_mask = reset_before_job | reset_after_job;
  bool compact = false;    // the smallest exact job: a palette where possible, the shortest
                           // method for every row; overrides compression
  bool multipage = false;  // every image of the input becomes a page of the job
};

}  // namespace ppm2pcl
