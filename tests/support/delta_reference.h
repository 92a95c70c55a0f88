// The delta-row encoding computed one byte at a time, exactly as the encoder's rules read, to
// hold the fast encoder to the same bytes.
#pragma once

#include "support/method3_decoder.h"

namespace ppm2pcl::testing {

// A byte must be sent at the row start, at offset 30, where it differs from the seed, or as the
// last byte of an open replacement; a replacement is written at 8 bytes, at the row end, or
// before a byte left alone.
Bytes reference_delta_encoding(const Bytes& row, const Bytes& seed);

}  // namespace ppm2pcl::testing
