// Bounds on the work of one fuzz input.
#pragma once

#include <cstdint>

namespace ppm2pcl::fuzzing {

// Images larger than this are refused by the reader before their raster is read, so that one
// input costs milliseconds and a few megabytes whatever its header claims.
inline constexpr std::uint64_t max_pixels = 1 << 20;

}  // namespace ppm2pcl::fuzzing
