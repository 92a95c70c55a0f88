// Fuzz target: the image reader on arbitrary bytes. Every input either yields an image whose
// samples all lie within 0..maxval, or a report naming the stream; nothing else may happen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_limits.h"
#include "tesarn/exit_request.h"
#include "tesarn/ppm_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tesarn::pm_set_pixel_limit(ppm2pcl::fuzzing::max_pixels);
  // The bytes are only read; fmemopen wants a writable pointer for other modes.
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (file == nullptr) {
    return 0;
  }
  tesarn::input_stream input(file, "fuzz.ppm", true);
  try {
    int cols = -1;
    int rows = -1;
    tesarn::sample maxval = 0;
    const tesarn::pixel_array pixels = tesarn::ppm_readppm(input, &cols, &rows, &maxval);
    if (cols < 0 || rows < 0 || maxval < 1 || maxval > tesarn::largest_maxval) {
      std::abort();
    }
    for (int row = 0; row < rows; ++row) {
      const tesarn::sample* samples = pixels.row(static_cast<std::size_t>(row));
      for (std::size_t index = 0; index < static_cast<std::size_t>(cols) * 3; ++index) {
        if (samples[index] > maxval) {
          std::abort();
        }
      }
    }
  } catch (const tesarn::exit_request& report) {
    if (report.status() == 0) {
      std::abort();
    }
  }
  return 0;
}
