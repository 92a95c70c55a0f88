// The pages of a PWG raster file of black of 1 bit (as Ghostscript's pwgraster device writes
// it with cupsColorSpace 3), read from the format: the sync word "RaS2", then for each page a
// header of 1796 bytes and its lines, each group of equal lines as a repeat count and the line
// in PackBits of bytes (128 ends the line in white).
#pragma once

#include <string>

#include "support/ghostscript_pages.h"

namespace ppm2pcl::testing {

// The pages of the black_1 PWG raster in `path` as red, green and blue rows (a bit of 1 black,
// 0 white); empty where the file is no such raster.
std::vector<PagePixels> black_1_pages(const std::string& path);

}  // namespace ppm2pcl::testing
