// Where the image of a page lands on its sheet, and the figures of the PCL commands that put it
// there.
//
// PCL puts the raster at the cursor, and positions the cursor on the logical page, which is
// inset from the sheet (paper.h). A page with page setup therefore begins:
//   ESC&l#A            page size (left out on the back of a sheet of the same paper)
//   ESC&l#O            orientation: 0 portrait, 1 landscape for an image wider than tall
//   ESC&l0E            top margin 0, even with -float: the two commands before reset it
//   ESC&u#D            the unit of cursor positions: one dot at the job's resolution
//   ESC&l#U  ESC&l#Z   left and top offset registration, in decipoints: they move the logical
//                      page onto the sheet's corner, so that cursor position 0,0 is the corner
//   ESC*p#x#Y          the cursor at the image's top left corner
//   ESC*r0F            raster presentation mode 0: the rows follow the page's orientation
// With -fit the printer scales the raster: ESC*t#H and ESC*t#V give its size on the sheet in
// decipoints, and ESC*r3A starts it with scaling on.
//
// On the back of a duplex sheet the printer mirrors the registration across the binding; the
// job writer sends the mirrored value there (raster_job.h).
#pragma once

#include <cstdint>

#include "job_settings.h"
#include "pcl/paper.h"

namespace ppm2pcl {

// A length in decipoints (1/720 inch), held in ten-thousandths so that the 4 decimals that
// commands carry are exact: 2.4 decipoints, one 300-dpi dot, is 24000.
struct Decipoints {
  std::int64_t ten_thousandths = 0;
};

struct PagePlacement {
  const Paper* paper = nullptr;
  bool landscape = false;
  // The image's top left corner, in dots from the sheet's top left corner as the page's
  // orientation sees it.
  std::int64_t x = 0;
  std::int64_t y = 0;
  Decipoints left_registration;
  Decipoints top_registration;
  // With -fit: the size of the image on the sheet.
  bool scaled = false;
  Decipoints width;
  Decipoints height;
  // The image is larger than its sheet, and loses its right or bottom part.
  bool cut = false;
};

// How an image of cols × rows pixels goes on its sheet under the page setup of `settings`
// (settings.paper set). The paper is the named one or, with -paper auto, the one the image is a
// full-page render of, else the default paper. The image is centred on the sheet; a full-page
// render goes corner on corner. With -fit it is scaled to the sheet less 1/4 inch on each side,
// in the orientation that makes it largest; with fit_larger_only, only where it is larger than
// that and is not a full-page render of its sheet (which goes corner on corner, 1:1).
PagePlacement place_page(const JobSettings& settings, int cols, int rows);

}  // namespace ppm2pcl
