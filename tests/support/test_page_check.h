// The check of a printed test page of the printer application against what its test_page.ps
// draws, read from the page's pixels on its sheet.
#pragma once

#include <string>

#include "support/job_parser.h"

namespace ppm2pcl::testing {

// What is wrong with `page` as the test page at `resolution` dpi: it must cover its sheet (within
// the 1% by which a render's size and a PCL sheet's differ) corner on corner, 1:1; show the seven
// colour bars and the eleven steps of the grey ramp in their colours where the source draws them;
// have the frame's black on each side of the printable area, 1/6 inch in from the edges; and leave
// white everything outside it. "" where nothing is.
std::string test_page_problem(const ParsedPage& page, int resolution);

}  // namespace ppm2pcl::testing
