// Jobs printed by a real PCL interpreter (GhostPCL's gpcl6, an interpreter of PCL 5, PCL XL and
// PJL whose authors model HP's printers), for the tests that check what a printer makes of our
// jobs: it renders each sheet side as a page of dots at the job's resolution, and reports what
// breaks a rule of the language on its standard output, as a printer prints an error page.
//
// A rendered page is the whole sheet, as it lies in portrait, whatever the page's orientation. A
// landscape page is turned a quarter turn counterclockwise on it: its top left corner is the
// sheet's bottom left corner, its x runs up the sheet and its y to the right.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/job_parser.h"
#include "support/pclxl_reader.h"

namespace ppm2pcl::testing {

struct RenderedPage {
  int width = 0;  // in dots
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a dot, row by row from the top left corner
};

// The pages that the interpreter at `interpreter` renders of `job` at `resolution` dots per
// inch, in order; nothing, with `problem` set, where it reports an error or renders nothing.
std::optional<std::vector<RenderedPage>> interpret_job(const std::string& interpreter,
                                                       const std::string& job, int resolution,
                                                       std::string* problem);

// The dots from the sheet's top left corner at which the interpreter puts the first dot of a
// PCL 5 raster that starts at the printer's own cursor, with no page setup but the top margin
// at the sheet's top, as our jobs set it: the corner of its printable area, a little in from
// the sheet's edges. Found by rendering a job of one dot.
std::optional<std::pair<int, int>> pcl5_raster_corner(const std::string& interpreter,
                                                      int resolution, std::string* problem);

// An image as it should print: its pixels, 3 bytes each, row by row, and where its top left
// corner lands, in dots from the sheet's top left corner as the page's orientation sees it.
struct PlacedImage {
  std::vector<std::vector<std::uint8_t>> rows;
  int left = 0;
  int top = 0;
  bool landscape = false;
};

// How `page` differs from a white sheet that holds `image` and nothing else: the first dots
// that differ and how many do; empty where none does. The parts of the image that fall off the
// sheet are not looked for.
std::string rendering_difference(const RenderedPage& page, const PlacedImage& image);

// The pages that a printer prints of a PCL 5 job, in order, each as many times as its copies:
// its pixels where the job puts them, or at `raster_corner` for a job without page setup.
std::vector<PlacedImage> printed_pages(const ParsedJob& job,
                                       std::optional<std::pair<int, int>> raster_corner);
// The same of a PCL XL job: each page's first image at its cursor.
std::vector<PlacedImage> printed_pages(const PclXlJob& job);

// How the pages that the interpreter renders of `job` differ from `expected`: an error, another
// number of pages, or the first page that differs; empty where none does.
std::string interpretation_difference(const std::string& interpreter, const std::string& job,
                                      int resolution, const std::vector<PlacedImage>& expected);

}  // namespace ppm2pcl::testing
