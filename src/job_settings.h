// The settings of one conversion run, as the command line leaves them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "page_ranges.h"
#include "pcl/paper_handling.h"

namespace ppm2pcl {

struct Paper;

// PCL raster compression methods that the program writes. The number is the parameter of the
// set-compression-method command ESC*b#M.
enum class RasterMethod : int {
  unencoded = 0,
  run_length = 1,
  tiff_packbits = 2,
  delta_row = 3,
};

// Two-sided printing, as the parameter of the duplex command ESC&l#S.
enum class Duplex : int {
  none = 0,
  long_edge = 1,   // sheets turn over their long edge, like a book in portrait
  short_edge = 2,  // sheets turn over their short edge, like a calendar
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
  bool mono = false;       // a 1-bit job for monochrome (PCL 5e) lasers, dithered from grey
  // A PCL XL (PCL 6) job in place of a PCL 5 one (pclxl_job.h); it always has page setup.
  bool pclxl = false;

  // Page setup. Without a paper the job says nothing about the sheet.
  const Paper* paper = nullptr;  // the sheet of every page, or of those that match none
  bool paper_auto = false;       // each image on the paper that it is a full-page render of
  bool fit = false;              // the printer scales each image to fill its sheet
  // With fit: only an image larger than the sheet less 1/4 inch on each side, and not a
  // full-page render; any other is placed as it is.
  bool fit_larger_only = false;
  Duplex duplex = Duplex::none;
  int copies = 0;        // copies of each page, 1 to 32767; 0 sends no copies command
  int paper_source = 0;  // the tray, as ESC&l#H numbers it; 0 sends no paper source command
  // The kind of paper and the output bin (the CUPS driver and the printer application ask for
  // them; the command line has none); nullptr and the default send no command.
  const MediaType* media_type = nullptr;
  OutputBin output_bin = OutputBin::printer_default;
  // Copies of the whole document, collated: the pages go out once, then again for each further
  // copy (the CUPS filter asks for them; the command line has none).
  int document_copies = 1;
  // The images of the stream that become pages, by number from 1; empty for all of them (the
  // CUPS filter asks for them; the command line has none).
  std::vector<PageRange> page_ranges;
  // Wraps the job in PJL under this name, already reduced to what cannot be a PJL command.
  std::optional<std::string> job_name;
};

}  // namespace ppm2pcl
