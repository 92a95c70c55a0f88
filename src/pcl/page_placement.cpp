#include "pcl/page_placement.h"

#include <algorithm>

namespace ppm2pcl {

namespace {

// Ten-thousandths of a decipoint in one 300-dpi dot (2.4 decipoints) and in one inch.
constexpr std::int64_t units_per_dot_300 = 24000;
constexpr std::int64_t units_per_inch = 7200000;
// -fit leaves this much of the sheet free on each side: 1/4 inch.
constexpr std::int64_t fit_margin = units_per_inch / 4;

// The offset that centres `dots` pixels on a side of `dots_300` 300-dpi dots at `resolution`:
// floor((side − image) / 2), or 0 where the image is as long as the side or longer.
std::int64_t centred(int dots, int dots_300, int resolution) {
  const std::int64_t free_300 = std::int64_t{dots_300} * resolution - std::int64_t{dots} * 300;
  return free_300 > 0 ? free_300 / 600 : 0;
}

bool longer_than(int dots, int dots_300, int resolution) {
  return std::int64_t{dots} * 300 > std::int64_t{dots_300} * resolution;
}

struct Box {
  std::int64_t width;
  std::int64_t height;
};

// The largest box of the image's proportions within `space`.
Box scaled_into(Box space, int cols, int rows) {
  if (space.width * rows <= space.height * cols) {
    return {space.width, space.width * rows / cols};
  }
  return {space.height * cols / rows, space.height};
}

// The offset that centres a length of `image` on a side of `side`, both in ten-thousandths of a
// decipoint, in dots at `resolution`.
std::int64_t centred_scaled(std::int64_t image, std::int64_t side, int resolution) {
  return (side - image) * resolution / (2 * units_per_inch);
}

void fit_to_sheet(PagePlacement& placement, int cols, int rows, int resolution) {
  const Paper& paper = *placement.paper;
  const std::int64_t short_side = paper.width * units_per_dot_300;
  const std::int64_t long_side = paper.height * units_per_dot_300;
  const Box portrait =
      scaled_into({short_side - 2 * fit_margin, long_side - 2 * fit_margin}, cols, rows);
  const Box landscape =
      scaled_into({long_side - 2 * fit_margin, short_side - 2 * fit_margin}, cols, rows);
  // The orientation of the larger picture; where both are as large, the image's own.
  placement.landscape =
      landscape.width > portrait.width || (landscape.width == portrait.width && cols > rows);
  const Box picture = placement.landscape ? landscape : portrait;
  placement.scaled = true;
  placement.width = {picture.width};
  placement.height = {picture.height};
  placement.x =
      centred_scaled(picture.width, placement.landscape ? long_side : short_side, resolution);
  placement.y =
      centred_scaled(picture.height, placement.landscape ? short_side : long_side, resolution);
}

// Whether the image, in its own orientation, fits the sheet less 1/4 inch on each side.
bool fits_within_margins(const Paper& paper, int cols, int rows, int resolution) {
  const bool landscape = cols > rows;
  const std::int64_t across = (landscape ? paper.height : paper.width) * units_per_dot_300;
  const std::int64_t down = (landscape ? paper.width : paper.height) * units_per_dot_300;
  return std::int64_t{cols} * units_per_inch <= (across - 2 * fit_margin) * resolution &&
         std::int64_t{rows} * units_per_inch <= (down - 2 * fit_margin) * resolution;
}

}  // namespace

PagePlacement place_page(const JobSettings& settings, int cols, int rows) {
  const int resolution = settings.resolution;
  PagePlacement placement;
  placement.paper = settings.paper;
  if (settings.paper_auto) {
    if (const Paper* rendered_for = matching_paper(cols, rows, resolution)) {
      placement.paper = rendered_for;
    }
  }
  const Paper& paper = *placement.paper;
  // Fitting only a larger image leaves alone one that fits within the margins, and a full-page
  // render, which is the page itself: scaling it would move every pixel.
  const bool kept_as_it_is =
      settings.fit_larger_only && (fits_within_margins(paper, cols, rows, resolution) ||
                                   fills_sheet(paper, cols > rows, cols, rows, resolution));
  if (settings.fit && cols > 0 && rows > 0 && !kept_as_it_is) {
    fit_to_sheet(placement, cols, rows, resolution);
  } else {
    placement.landscape = cols > rows;
    const int across = placement.landscape ? paper.height : paper.width;
    const int down = placement.landscape ? paper.width : paper.height;
    if (!fills_sheet(paper, placement.landscape, cols, rows, resolution)) {
      placement.x = centred(cols, across, resolution);
      placement.y = centred(rows, down, resolution);
      placement.cut = longer_than(cols, across, resolution) || longer_than(rows, down, resolution);
    }
  }
  // The registration that moves the logical page's origin onto the sheet's corner: left by the
  // inset in a portrait page, down (towards the landscape page's left edge) in a landscape one.
  if (placement.landscape) {
    placement.top_registration = {paper.landscape_offset * units_per_dot_300};
  } else {
    placement.left_registration = {-paper.portrait_offset * units_per_dot_300};
  }
  return placement;
}

}  // namespace ppm2pcl
