// The PCL 5 Color raster job.
//
// A job is, in this order:
//   ESC E                printer reset (unless -noreset)
//   ESC&l0E              top margin 0 (unless -float)
// then a page for each image, pages separated by a form feed (byte 0C):
//   ESC*r3F              raster presentation mode 3
//   ESC*t#R              resolution, dots per inch
//   ESC*r#T  ESC*r#S     raster height in rows, width in pixels
//   ESC*v6W 00 03 00 08 08 08
//                        configure image data: RGB, direct by pixel, 8 bits a primary
//   or, for a -compact page of at most 256 colours,
//   ESC*v6W 00 01 b 08 08 08
//                        RGB, indexed by pixel, b bits an index, 8 bits a primary, followed
//   ESC*v#a#b#c#I        by one palette entry (red, green, blue, index) for each colour
//   ESC*r1A  ESC*b0Y     start raster graphics at the cursor, Y offset 0
//   ESC*b#M              compression method of the page (0 or 3; 0 for -compact)
//   ESC*t#I              gamma correction (only when gamma is not 0)
//   one transfer ESC*b#W followed by that many bytes for each image row, top to bottom,
//   each preceded by ESC*b#M where its method differs from the last one announced
//   ESC*r0C              end raster graphics
// and finally
//   ESC E                printer reset (unless -noreset)
#pragma once

#include <cstddef>
#include <cstdio>

#include "job_settings.h"
#include "pcl/colour_palette.h"
#include "pcl/job_output.h"

namespace ppm2pcl {

// The compression method that the printer was last told of.
struct RowSender {
  RasterMethod announced_method = RasterMethod::unencoded;
};

class RasterJobWriter {
 public:
  // The job goes to `output`, which stays owned by the caller.
  explicit RasterJobWriter(std::FILE* output) : output_(output) {}

  // The reset and top margin that open the job.
  void write_job_opening(const JobSettings& settings);
  // The raster commands of one page up to its first row, 24-bit direct or, with a palette,
  // indexed; the page's compression becomes the announced method.
  void write_page_header(const JobSettings& settings, int cols, int rows,
                         const ColourPalette* palette = nullptr);
  // Transfers one row of `length` bytes (0 repeats the seed row) sent with `method`,
  // announcing the method first if it differs from the last one.
  void send_row(RasterMethod method, const unsigned char* bytes, std::size_t length);
  // Ends the raster graphics of the page.
  void write_page_trailer();
  // The form feed that puts the next page on a sheet of its own.
  void write_page_break();
  // Ends the job: the raster graphics of a page left open, then the closing reset. Proves that
  // the whole job reached the output.
  void write_job_closing(const JobSettings& settings);

  RasterMethod announced_method() const { return sender_.announced_method; }

 private:
  void announce(RasterMethod method);

  JobOutput output_;
  RowSender sender_;
  bool page_open_ = false;
};

}  // namespace ppm2pcl
