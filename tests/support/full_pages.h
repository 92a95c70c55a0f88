// Full-page renders as a renderer writes them (page_ppm), and the check that a front end prints
// one as ppm2pcl -paper auto does: on its own paper, corner on corner, 1:1, pixel for pixel.
#pragma once

#include <string>
#include <vector>

namespace ppm2pcl::testing {

struct FullPage {
  const char* what;
  int resolution;
  int cols;
  int rows;
  const char* paper;  // ppm2pcl's -paper: auto, or letter for an image that is no page
};

// Letter at 300 and 600 dpi, A4 at 600 dpi, and an image of 600 × 400 that is no page.
const std::vector<FullPage>& full_pages();

// How the only page of the job `printed` differs from the page that ppm2pcl -multipage -compact
// -resolution R -paper P makes of `image`; empty where it does not, or where `printed` is no
// job of one page, what is wrong.
std::string difference_from_ppm2pcl(const std::string& printed, const std::string& image,
                                    const FullPage& page);

}  // namespace ppm2pcl::testing
