// The PCL 5 Color raster job.
//
// A job is, in this order:
//   the opening lines of a PJL job (with -jobname; pjl_job.h)
//   ESC E                printer reset (unless -noreset)
//   ESC&l0E              top margin 0 (unless -float)
//   ESC&l#X              copies of each page (with -copies)
//   ESC&l#S              duplex: 1 long-edge binding, 2 short-edge binding (with -duplex)
//   ESC&l#H              paper source, the tray (where the printer application names one)
// then a page for each image, pages separated by a form feed (byte 0C), or in a duplex job, where
// the next page must start a new sheet while the last one went on a front (its paper differs),
// by ESC&a1G in its place: front side selection ejects the sheet, its back left blank:
//   the page setup (with -paper; page_placement.h), which ends with ESC*r0F
//   ESC*r3F              raster presentation mode 3 (without page setup)
//   ESC*t#R              resolution, dots per inch
//   ESC*r#T  ESC*r#S     raster height in rows, width in pixels
//   ESC*t#H  ESC*t#V     width and height on the sheet in decipoints (with -fit)
//   ESC*v6W 00 03 00 08 08 08
//                        configure image data: RGB, direct by pixel, 8 bits a primary
//   or, for a -compact page of at most 256 colours,
//   ESC*v6W 00 01 b 08 08 08
//                        RGB, indexed by pixel, b bits an index, 8 bits a primary, followed
//   ESC*v#a#b#c#I        by one palette entry (red, green, blue, index) for each colour
//   ESC*r1A  ESC*b0Y     start raster graphics at the cursor (ESC*r3A, scaled, with -fit),
//                        Y offset 0
// A monochrome job (-mono, for PCL 5e lasers) has neither the image data nor the palette, nor
// scaling or gamma: its rows are 1 bit a pixel (mono_row.h), each sent with the shortest of
// methods 0 to 3, and a run of white rows is skipped with ESC*b#Y (which clears the seed row).
//   ESC*b#M              compression method of the page (0 or 3; 0 for -compact)
//   ESC*t#I              gamma correction (only when gamma is not 0)
//   one transfer ESC*b#W followed by that many bytes for each image row, top to bottom,
//   each preceded by ESC*b#M where its method differs from the last one announced
//   ESC*r0C              end raster graphics
// With copies of the whole document, each further copy follows as
//   a form feed, or ESC&a1G in its place where the last copy ended on the front of a duplex
//   sheet (the copy starts on the front of a new sheet), and every page of the document again.
//   Where the scratch file that holds the pages for the copies runs out of room, ESC&l#X after
//   the trailer of the page it was lost on has the printer copy that sheet and every later one,
//   and the further copies hold only the sheets before it, after ESC&l1X.
// and finally
//   ESC E                printer reset (unless -noreset)
//   the closing lines of the PJL job (with -jobname)
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>

#include "job_settings.h"
#include "pcl/colour_palette.h"
#include "pcl/job_output.h"
#include "pcl/page_placement.h"

namespace ppm2pcl {

// The compression method that the printer was last told of.
struct RowSender {
  RasterMethod announced_method = RasterMethod::unencoded;
};

class RasterJobWriter {
 public:
  // The job goes to `output`, which stays owned by the caller.
  explicit RasterJobWriter(std::FILE* output) : output_(output) {}

  // What opens the job: the PJL job, the reset and top margin, copies and duplex, the tray, the
  // kind of paper and the output bin.
  void write_job_opening(const JobSettings& settings);
  // The sheet, orientation and cursor of the next page. In a duplex job each page after a
  // front goes on the back of its sheet unless its paper differs (write_page_break has then
  // started a new sheet): there the page size command is left out, and the registration is
  // mirrored across the binding, as the printer mirrors it back.
  void write_page_setup(const JobSettings& settings, const PagePlacement& placement);
  // The raster commands of one page up to its first row, 24-bit direct or, with a palette,
  // indexed; the page's compression becomes the announced method. With a placement, the page
  // setup has been written and the raster follows the page's orientation, scaled where the
  // placement asks for it.
  void write_page_header(const JobSettings& settings, int cols, int rows,
                         const ColourPalette* palette = nullptr,
                         const PagePlacement* placement = nullptr);
  // Moves the raster down past `count` white rows (ESC*b#Y); the printer's seed row is then
  // all zeros.
  void skip_rows(long long count);
  // Transfers one row of `length` bytes (0 repeats the seed row) sent with `method`,
  // announcing the method first if it differs from the last one.
  void send_row(RasterMethod method, const unsigned char* bytes, std::size_t length);
  // Ends the raster graphics of the page.
  void write_page_trailer();
  // Ends the page before the next one, placed at `next` (nullptr without page setup): a form
  // feed, which in a duplex job turns the sheet over after a front. Where the next page's paper
  // differs from that front's, ESC&a1G instead: a page size command does not change the side
  // the printer is on, so the sheet is ejected and the next page starts the front of a new one.
  void write_page_break(const JobSettings& settings, const PagePlacement* next);
  // Collated copies of the document: the pages written from here on also go to `recording`, a
  // scratch file open for update.
  void start_recording(std::FILE* recording) { output_.record_to(recording); }
  // Ends page `page` (counted from 1) of the first copy, once its trailer is written, and proves
  // that the scratch file holds it. A scratch file that cannot take the page (a full disk) is
  // given up: the copies of the sheet that holds the page, and of every later one, are made by
  // the printer instead (ESC&l#X, `copies`), and the number of that sheet's first page is
  // returned, once. Further copies replay only the whole sheets that were recorded before it.
  std::optional<int> end_recorded_page(const JobSettings& settings, int page, int copies);
  // The pages that a further copy replays, once the first copy is written: a page recorded on
  // a front is then alone on its sheet.
  int recorded_pages() const { return front_recorded_ ? front_recorded_->pages : recorded_.pages; }
  // Whether the scratch file was given up, and the errno of the write that lost it.
  bool recording_given_up() const { return recording_given_up_; }
  int recording_error() const { return output_.recording_error(); }
  // Sends what the output holds so far on its way, and proves that it got there.
  void flush() { output_.finish(); }
  // Ends the recording and sends its pages again as the next copy, on a sheet of its own.
  void replay_recording(const JobSettings& settings, std::FILE* recording);
  // Ends the job: the raster graphics of a page left open, the closing reset and the end of
  // the PJL job. Proves that the whole job reached the output.
  void write_job_closing(const JobSettings& settings);
  // Ends a job that failed after its first byte, so that the printer takes it as whole and the
  // next job as a job of its own: the raster graphics of a page left open, the reset and the
  // end of the PJL job. Where the output itself failed, nothing more can go out, and nothing is
  // reported: the caller reports the failure that brought it here.
  void close_failed_job(const JobSettings& settings) noexcept;

  RasterMethod announced_method() const { return sender_.announced_method; }

 private:
  // The media type command, by number or by name.
  void write_media_type(const MediaType& type);
  void announce(RasterMethod method);
  // ESC&a1G after a page: the sheet goes out, and the next page starts the front of a new one.
  void eject_sheet();

  JobOutput output_;
  RowSender sender_;
  bool page_open_ = false;
  // In a duplex job, the paper of the sheet whose front holds the last page; nullptr when the
  // next page starts a new sheet.
  const Paper* front_paper_ = nullptr;
  // In a duplex job, whether the last page went on the front of its sheet.
  bool last_page_on_front_ = false;

  // How much of the recording a copy replays.
  struct RecordedPages {
    long end = 0;  // bytes of the scratch file
    int pages = 0;
    bool last_on_front = false;  // the last page went on the front of a duplex sheet
  };
  RecordedPages recorded_;  // whole sheets, proved to be on disk
  // A page recorded on the front of a duplex sheet, whose back may be the next page.
  std::optional<RecordedPages> front_recorded_;
  bool recording_given_up_ = false;
  bool printer_copies_ = false;  // the printer makes the copies of the sheets being written
};

}  // namespace ppm2pcl
