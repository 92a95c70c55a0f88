// The PCL 5 Color raster job.
//
// A job is, in this order:
//   ESC E                printer reset (unless -noreset)
//   ESC&l0E              top margin 0 (unless -float)
//   ESC*r3F              raster presentation mode 3
//   ESC*t#R              resolution, dots per inch
//   ESC*r#T  ESC*r#S     raster height in rows, width in pixels
//   ESC*v6W 00 03 00 08 08 08
//                        configure image data: RGB, direct by pixel, 8 bits a primary
//   ESC*r1A  ESC*b0Y     start raster graphics at the cursor, Y offset 0
//   ESC*b#M              compression method of the job (0 or 3)
//   ESC*t#I              gamma correction (only when gamma is not 0)
// then one transfer ESC*b#W followed by that many bytes for each image row, top to bottom,
// each preceded by ESC*b#M where its method differs from the last one announced, and finally
//   ESC*r0C              end raster graphics
//   ESC E                printer reset (unless -noreset)
#pragma once

#include <cstddef>
#include <cstdio>

#include "job_settings.h"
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

  // Writes the header; the job's compression becomes the announced method.
  void write_job_header(const JobSettings& settings, int cols, int rows);
  // Transfers one row of `length` bytes (0 repeats the seed row) sent with `method`,
  // announcing the method first if it differs from the last one.
  void send_row(RasterMethod method, const unsigned char* bytes, std::size_t length);
  // Writes the trailer and proves that the whole job reached the output.
  void write_job_trailer(const JobSettings& settings);

  RasterMethod announced_method() const { return sender_.announced_method; }

 private:
  void announce(RasterMethod method);

  JobOutput output_;
  RowSender sender_;
};

}  // namespace ppm2pcl
