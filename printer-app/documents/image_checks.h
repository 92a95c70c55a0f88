// The check of a JPEG or PNG image before it is printed: the whole image is decoded once, row by
// row into one row of memory, so that a damaged image, a file that is no such image, and an
// image larger than the printer application takes are all found before the print starts. An
// image bomb (a small file that claims a huge image) fails on its claimed size, before a row
// is decoded; a progressive JPEG, which libjpeg decodes whole in memory, fails where that
// memory would pass the limit; and a JPEG whose data ends early is found, where libjpeg would
// fill the rest in grey.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ppm2pcl::printer_app {

struct ImageLimits {
  std::size_t most_bytes;  // of the decoded image, at 4 bytes a pixel
  int most_side;           // pixels, in width and in height
};

// What is wrong with the PNG or JPEG image in the file `path`, in the user's words ("not a PNG
// image", "the PNG image is damaged", "an image of 30000 by 30000 pixels is larger than …"), or
// nothing for an image that decodes whole within `limits`.
std::optional<std::string> png_problem(const std::string& path, const ImageLimits& limits);
std::optional<std::string> jpeg_problem(const std::string& path, const ImageLimits& limits);

}  // namespace ppm2pcl::printer_app
