// Bounds on the work of one fuzz input.
#pragma once

#include <cstdint>

namespace ppm2pcl::fuzzing {

// Images larger than this are refused by the reader before their raster is read, so that one
// input costs milliseconds and a few megabytes whatever its header claims.
inline constexpr std::uint64_t max_pixels = 1 << 20;

// A stream may hold an image for every 18 bytes or so ("P6 0 16384 255" and a newline), so each
// image of a -multipage input gets a smaller share, and the whole input stays within a few times
// the work of one large image.
inline constexpr std::uint64_t max_pixels_per_image_of_stream = max_pixels / 64;

}  // namespace ppm2pcl::fuzzing
