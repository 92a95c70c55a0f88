// A PCL job of pages that a front end hands over one at a time: the pages of a stream of
// images, or of a raster document that a printer application receives row by row. The job is
// written as ppm2pcl writes it (raster_job.h, or pclxl_job.h with -pclxl): the opening with the
// first page, each page with its setup, its palette where it has one and the rows in the settings'
// method, a page break between pages, the further collated copies and the closing at the end. A
// failure after the job's first byte closes the job before it is reported.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "job_settings.h"
#include "pcl/colour_palette.h"
#include "pcl/job_output.h"
#include "pcl/pclxl_job.h"
#include "pcl/raster_job.h"
#include "pixmap.h"
#include "scratch_file.h"

namespace ppm2pcl {

// What the conversion tells a program that runs it for a spooler (the CUPS filter, the printer
// application), besides its failures.
struct JobReports {
  // The number of each page, counted from 1 over the whole job, and how many times the printer
  // prints it, once its bytes have reached the output.
  std::function<void(int page, int copies)> page_written;
  // What the user should hear of that does not fail the job, such as an image cut at the edge
  // of its sheet; without it, such a warning goes to standard error as "<program>: <file>: ...".
  std::function<void(const std::string& text)> notice;
};

// Where a page came from, for messages: the document's name, and with -multipage the number of
// its image in the stream (0 for none).
struct PageSource {
  std::string name;
  int image = 0;
};

class DocumentJob {
 public:
  // The job goes to `output`, which stays owned by the caller; warnings without a notice report
  // go to `standard_error`.
  DocumentJob(const JobSettings& settings, std::FILE* output, std::FILE* standard_error,
              JobReports reports);
  DocumentJob(const DocumentJob&) = delete;
  DocumentJob& operator=(const DocumentJob&) = delete;

  // Writes `image` as the next page, indexed through `palette` where a -compact page has one
  // (at most 256 colours, ColourCount). Before the first page, also the job's opening; a
  // failure before that leaves the output untouched. Failures end the run through a
  // tesarn::exit_request, after the job has been closed.
  void add_page(const Pixmap& image, const std::optional<ColourPalette>& palette,
                const PageSource& source);
  // The further collated copies and the end of the job, proved to have reached the output.
  void finish();
  // Closes a job that failed after its first byte; nothing where nothing was written.
  void close_failed() noexcept;

 private:
  void page_done(int page);
  void pclxl_page_done(int page);
  // Sends the PCL XL bytes made so far on, once there are about a block's worth (or `whole`).
  void send_pclxl_bytes(bool whole);
  // The side of its sheet that the next PCL XL page, on `paper`, goes on.
  pclxl::DuplexSide pclxl_side(const Paper* paper);
  // The copies that the PCL XL page now ending asks the printer for, once the recording of the
  // page is known whole or lost.
  int pclxl_page_copies();
  // The copies of each PCL XL page: more where the printer makes the collated ones.
  int pclxl_copies() const;
  // Tells that the collated copies' scratch file ran out of room (`error`, an errno): the
  // printer makes the copies of page `first_page` on.
  void report_copies_uncollated(int error, int first_page);
  // Sends what the job has made so far on its way, and proves that it got there.
  void flush_output();

  const JobSettings& settings_;
  std::FILE* standard_error_;
  JobReports reports_;
  RasterJobWriter writer_;
  // A PCL XL job: its writer makes the bytes, and its own output sends them on.
  std::string pclxl_bytes_;
  pclxl::JobWriter pclxl_{pclxl_bytes_, [this] { send_pclxl_bytes(false); }};
  JobOutput pclxl_output_;
  // In a duplex PCL XL job, whether the last page went on a front, and that sheet's paper.
  struct Sides {
    bool last_on_front = false;
    const Paper* front_paper = nullptr;
  };
  Sides pclxl_sides_;
  // The PCL XL pages that a further collated copy sends again: where they end in the recording,
  // and how many there are. Once the recording is lost, the printer copies every later page.
  struct RecordedPclXl {
    long end = 0;
    int pages = 0;
    bool lost = false;
  };
  RecordedPclXl pclxl_recorded_;
  ScratchFile recording_;
  bool opened_ = false;
  bool closed_ = false;
  int pages_ = 0;
};

}  // namespace ppm2pcl
