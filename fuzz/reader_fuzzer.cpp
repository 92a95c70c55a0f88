// Fuzz target: the image reader on arbitrary bytes. Every input either yields an image whose
// samples all lie within 0..maxval, or a report naming the stream; nothing else may happen. The
// image read narrow, a byte a sample, is the same image, or the same report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_limits.h"
#include "tesarn/exit_request.h"
#include "tesarn/ppm_reader.h"

namespace {

struct ReadImage {
  int cols = -1;
  int rows = -1;
  tesarn::sample maxval = 0;
  tesarn::pixel_array pixels;
};

// The image in `data`, or nothing after a report; the report, which must name the stream, in
// `report`.
std::optional<ReadImage> read_image(const std::uint8_t* data, std::size_t size,
                                    tesarn::sample_storage storage, std::string& report) {
  // The bytes are only read; fmemopen wants a writable pointer for other modes.
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (file == nullptr) {
    std::abort();
  }
  tesarn::input_stream input(file, "fuzz.ppm", true);
  try {
    ReadImage image;
    image.pixels =
        tesarn::ppm_readppm(input, &image.cols, &image.rows, &image.maxval, {}, nullptr, storage);
    return image;
  } catch (const tesarn::exit_request& request) {
    report = request.what();
    if (request.status() == 0 || report.find("fuzz.ppm: ") == std::string::npos) {
      std::abort();
    }
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tesarn::pm_set_pixel_limit(ppm2pcl::fuzzing::max_pixels);
  std::string wide_report;
  std::string narrow_report;
  const std::optional<ReadImage> wide =
      read_image(data, size, tesarn::sample_storage::wide, wide_report);
  const std::optional<ReadImage> narrow =
      read_image(data, size, tesarn::sample_storage::narrow_up_to_255, narrow_report);
  if (wide.has_value() != narrow.has_value() || wide_report != narrow_report) {
    std::abort();
  }
  if (!wide) {
    return 0;
  }
  const tesarn::sample maxval = wide->maxval;
  if (wide->cols < 0 || wide->rows < 0 || maxval < 1 || maxval > tesarn::largest_maxval ||
      narrow->cols != wide->cols || narrow->rows != wide->rows || narrow->maxval != maxval ||
      wide->pixels.narrow() || narrow->pixels.narrow() != (maxval <= 255)) {
    std::abort();
  }
  const auto samples_per_row = static_cast<std::size_t>(wide->cols) * 3;
  std::vector<std::uint8_t> expanded(samples_per_row);
  for (std::size_t row = 0; row < static_cast<std::size_t>(wide->rows); ++row) {
    const tesarn::sample* samples = wide->pixels.row(row);
    const std::uint8_t* bytes =
        narrow->pixels.narrow() ? narrow->pixels.narrow_row(row, expanded.data()) : nullptr;
    for (std::size_t index = 0; index < samples_per_row; ++index) {
      const tesarn::sample narrow_sample =
          bytes != nullptr ? bytes[index] : narrow->pixels.row(row)[index];
      if (samples[index] > maxval || narrow_sample != samples[index]) {
        std::abort();
      }
    }
  }
  return 0;
}
