// A PCL XL raster job, class 2.1, in this order:
//   ESC%-12345X and the PJL lines: the job's name (with -jobname), the resolution and the
//     render mode, then @PJL ENTER LANGUAGE=PCLXL
//   the stream header (pclxl_stream.h)
//   BeginSession at the job's resolution, in inches, reporting errors on an error page
//   OpenDataSource: binary, low byte first
// then for each page
//   BeginPage with its paper, orientation, tray, kind of paper, output bin and, in a duplex job,
//     its binding and side
//   SetColorSpace: RGB, with the palette of an indexed page, or grey for a monochrome page; a
//     palette holds exactly 2, 16 or 256 colours, one for each index of 1, 4 or 8 bits, and a
//     printer refuses any other length, so the colours that a page does not use are padded black
//   SetCursor at the image's top-left corner
//   BeginImage: its mapping, depth, size in pixels and on the sheet (1:1 at the session's units)
//   ReadImage blocks of some rows each, in the shortest exact coding (pclxl_image_block.h)
//   EndImage, and EndPage with the page's copies
// and finally CloseDataSource, EndSession, and the end of the PJL job.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pcl/pclxl_image_block.h"
#include "pcl/pclxl_stream.h"

namespace ppm2pcl::pclxl {

struct PageStart {
  std::uint8_t media_size = 0;  // the MediaSize enumeration
  Orientation orientation = Orientation::portrait;
  std::optional<std::uint8_t> media_source;  // the MediaSource enumeration, where one is named
  std::optional<DuplexBinding> duplex;       // nothing for a one-sided page
  DuplexSide side = DuplexSide::front;
  std::string media_type;  // the kind of paper by the printer's name for it, where one is named
  std::optional<std::uint8_t> media_destination;  // the MediaDestination enumeration (the bin)
};

struct ImageStart {
  ColorSpace colour_space = ColorSpace::rgb;
  ColorMapping mapping = ColorMapping::direct;
  ColorDepth depth = ColorDepth::eight_bits;
  // An indexed image's colours, 3 bytes each: at most as many as `depth` indexes, and sent
  // padded to exactly that many.
  std::string palette;
  int x = 0, y = 0;  // the top-left corner, in dots from the sheet's top-left corner
  int width = 0, height = 0;
  // The size on the sheet, in dots, where the printer scales the image; 0 for its own size.
  int destination_width = 0, destination_height = 0;
};

// The depth of the indexes of an image of `colours` colours: the smallest of 1, 4 and 8 bits.
ColorDepth palette_depth(std::size_t colours);
// The colours that a palette of indexes of `depth` holds: 2, 16 or 256.
std::size_t palette_entries(ColorDepth depth);
// The bits of a pixel's index, or of a sample, at `depth`: 1, 4 or 8.
int depth_bits(ColorDepth depth);

class JobWriter {
 public:
  // The job is appended to `out`; `block_sent`, where there is one, is called after each image
  // block, so that the bytes can go on their way a block at a time, not a band at a time.
  explicit JobWriter(std::string& out, std::function<void()> block_sent = {})
      : out_(out), stream_(out), block_sent_(std::move(block_sent)) {}

  // The PJL lines, the stream header, the session and the data source. `name` is harmless
  // already (pjl_job.h), or empty for no PJL job name.
  void open_job(std::string_view name, int resolution, bool monochrome);
  void begin_page(const PageStart& page);
  // Starts an image of `image.height` rows of row_bytes(image) bytes each.
  void begin_image(const ImageStart& image);
  // The image's next row; a band of rows goes out in the blocks that plan_blocks() finds.
  void add_row(const std::uint8_t* row);
  // Sends the last band, and ends the image.
  void end_image();
  void end_page(int copies);
  void close_job(std::string_view name);
  // Ends a job that failed after its first byte, so that the printer takes it whole: the rows
  // of an image left open, white, then its page and the job.
  void close_failed_job(std::string_view name);

  // The bytes of one row of `image`.
  static std::size_t row_bytes(const ImageStart& image);

 private:
  // Plans the rows held and sends their blocks, all of them where the image ends.
  void send_band(bool image_ends);
  // Sends `count` rows as one block, coded as `plan` (nullptr: no plan) allows, or as two where
  // they come out larger than a block may be; the first is row `band_row` of the band planned.
  void send_block(const std::uint8_t* rows, int count, const std::uint8_t* above,
                  const BlockSpan* plan, int band_row);

  std::string& out_;
  StreamWriter stream_;
  std::function<void()> block_sent_;
  bool job_open_ = false;
  bool page_open_ = false;
  bool image_open_ = false;
  int height_ = 0;
  std::uint8_t blank_ = 0xFF;  // a white row's bytes
  std::size_t row_bytes_ = 0;
  std::size_t padded_bytes_ = 0;  // a row's bytes and its padding to a multiple of 4
  int band_rows_ = 1;
  int rows_sent_ = 0;
  int rows_held_ = 0;
  CodingRoom band_;
  std::vector<std::uint8_t> row_above_;       // the last row of the band before, where one went
  std::vector<std::uint8_t> last_delta_row_;  // the last row of a delta-row block, where one went
  std::vector<std::uint8_t> possible_seeds_;  // the two rows above, OR-ed
  BlockCoder coder_;
  // The band's rows coded in delta row, as the plan made them.
  PlannedDeltaRows delta_rows_;
};

}  // namespace ppm2pcl::pclxl
