// Reading the input image through the image library.
#pragma once

#include "pixmap.h"
#include "tesarn/input.h"

namespace ppm2pcl {

// Reads the whole image from `input`, then closes it. Input that is not an image ends the run
// with the library's report.
Pixmap read_pixmap(tesarn::input_stream& input);

}  // namespace ppm2pcl
