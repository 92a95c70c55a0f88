// A decoder of PCL method 3 (delta row) transfers, written from the format's description:
// each command byte holds the count of replacement bytes minus one in bits 7-5 and the offset
// in bits 4-0; an offset of 31 is followed by further offset bytes, added up until one is not
// 255. Bytes not replaced keep the value of the seed row.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ppm2pcl::testing {

using Bytes = std::vector<std::uint8_t>;

// The row that `encoded` describes against `seed`, or nothing if the encoding runs past the
// end of the row or of its own data.
std::optional<Bytes> decode_method3(const Bytes& encoded, const Bytes& seed);

}  // namespace ppm2pcl::testing
