// The row stage of a -compact job: every row goes with whichever method makes its transfer
// shortest, counting the ESC*b#M that a change of method costs. The candidates:
//   method 0, the row without its trailing zero bytes (the printer fills in zeros);
//   method 1, run-length pairs of that shortened row (run_length_row.h);
//   method 2, TIFF PackBits of that shortened row (packbits_row.h);
//   method 3, delta row in its full form against the seed row (delta_row_full.h).
// Each method rebuilds the whole row, so the seed row, the row that the printer decoded last,
// is always the row just sent. A method whose least possible length cannot beat the best so far
// is not tried, and one that is tried stops as soon as it has lost.
#pragma once

#include <cstddef>
#include <cstdint>

#include "job_settings.h"
#include "pcl/delta_row.h"
#include "tesarn/memory.h"

namespace ppm2pcl {

class CompactRowStage {
 public:
  // Allocates the seed row (all zeros, as the printer's at the start of raster graphics) and two
  // encoding buffers of 2n bytes, for rows of n bytes.
  explicit CompactRowStage(std::size_t n);

  // The shortest transfer of row_bytes (n bytes, as given to the constructor), given the method
  // that the printer was last told of. The seed row becomes row_bytes. The result points into
  // row_bytes or into the stage's own buffers, and stays valid until the next call.
  PreparedRow prepare_compact_row(const std::uint8_t* row_bytes, std::size_t n,
                                  RasterMethod announced);
  // The seed row becomes all zeros, as the printer's does after ESC*b#Y.
  void clear_seed_row();

 private:
  tesarn::byte_row seed_row_;
  tesarn::byte_row best_encoding_;
  tesarn::byte_row trial_encoding_;
  std::size_t n_;
};

// The bytes that a row of `length` bytes sent with `method` adds to the job: ESC*b#W and the
// data, and ESC*b#M first when the method is not the announced one.
std::size_t transfer_cost(RasterMethod method, std::size_t length, RasterMethod announced);

}  // namespace ppm2pcl
