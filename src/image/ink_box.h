// Where an image has ink: the smallest box that holds every pixel that is not white, so that a
// job can leave out the white around it, which the paper prints as it is. A pixel is white where
// its three samples are maxval, the samples that become the byte 255 (row_scaling.h).
#pragma once

#include <cstdint>

#include "pixmap.h"

namespace ppm2pcl {

// Columns and rows from the image's top left corner; `right` and `bottom` are one past the box.
struct InkBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};

// The ink box of `image`, empty where every pixel is white. A narrow image's rows held as runs
// are written out into `expanded` (3 × cols bytes) where their runs do not tell.
InkBox find_ink_box(const Pixmap& image, std::uint8_t* expanded);

}  // namespace ppm2pcl
