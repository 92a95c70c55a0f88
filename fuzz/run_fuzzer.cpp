// Fuzz target: the whole run in-process. The first bytes choose the options, the rest is the
// image (or, with -multipage, the stream of images) on standard input, and the job is captured
// in memory. A run either succeeds with a well-formed job whose pages rebuild the images exactly,
// transfer for announced row, or fails with a message: with nothing at all on standard output
// when the first image is bad, and with the earlier pages complete when a later one is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conversion.h"
#include "fuzz_limits.h"
#include "pixmap.h"
#include "support/job_parser.h"
#include "support/runs.h"
#include "tesarn/exit_request.h"
#include "tesarn/ppm_reader.h"

namespace {

// Bits of the first input byte.
constexpr std::uint8_t option_delta = 1;
constexpr std::uint8_t option_float = 2;
constexpr std::uint8_t option_noreset = 4;
constexpr std::uint8_t option_gamma = 8;
constexpr std::uint8_t option_resolution = 16;
constexpr std::uint8_t option_compact = 32;
constexpr std::uint8_t option_multipage = 64;
constexpr std::size_t option_bytes = 1 + 2 * sizeof(std::int32_t);

// A stream that collects what is written to it, in memory.
class CapturedStream {
 public:
  CapturedStream() : file_(open_memstream(&data_, &size_)) {}
  ~CapturedStream() {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
    std::free(data_);
  }
  std::FILE* file() const { return file_; }
  std::string contents() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < option_bytes) {
    return 0;
  }
  std::int32_t gamma = 0;
  std::int32_t resolution = 0;
  std::memcpy(&gamma, data + 1, sizeof gamma);
  std::memcpy(&resolution, data + 1 + sizeof gamma, sizeof resolution);
  std::vector<std::string> words{"ppm2pcl"};
  if ((data[0] & option_delta) != 0)
    words.emplace_back("-delta");
  if ((data[0] & option_float) != 0)
    words.emplace_back("-float");
  if ((data[0] & option_noreset) != 0)
    words.emplace_back("-noreset");
  if ((data[0] & option_gamma) != 0) {
    words.emplace_back("-gamma");
    words.push_back(std::to_string(gamma));
  }
  if ((data[0] & option_compact) != 0)
    words.emplace_back("-compact");
  const bool multipage = (data[0] & option_multipage) != 0;
  if (multipage)
    words.emplace_back("-multipage");
  tesarn::pm_set_pixel_limit(multipage ? ppm2pcl::fuzzing::max_pixels_per_image_of_stream
                                       : ppm2pcl::fuzzing::max_pixels);
  if ((data[0] & option_resolution) != 0) {
    words.emplace_back("-r");
    words.push_back(std::to_string(resolution));
  }
  std::vector<char*> argv = ppm2pcl::testing::argument_vector(words);

  std::FILE* in =
      fmemopen(const_cast<std::uint8_t*>(data + option_bytes), size - option_bytes, "rb");
  CapturedStream out;
  CapturedStream err;
  if (in == nullptr || out.file() == nullptr || err.file() == nullptr) {
    return 0;
  }
  const int status = ppm2pcl::run_conversion(static_cast<int>(words.size()), argv.data(), in,
                                             out.file(), err.file());
  std::fclose(in);
  const std::string job = out.contents();
  const std::string message = err.contents();

  // The images that the input holds, read again one after another, and the failure if any.
  std::FILE* again =
      fmemopen(const_cast<std::uint8_t*>(data + option_bytes), size - option_bytes, "rb");
  tesarn::input_stream input(again, "fuzz", true);
  std::vector<ppm2pcl::Pixmap> images;
  bool all_good = true;
  try {
    do {
      ppm2pcl::Pixmap image;
      image.pixels = tesarn::ppm_readppm(input, &image.cols, &image.rows, &image.maxval);
      images.push_back(std::move(image));
    } while (multipage && tesarn::pm_nextimage(input));
  } catch (const tesarn::exit_request&) {
    all_good = false;
  }
  if (all_good != (status == 0)) {
    std::fprintf(stderr, "status %d, but the images read %s\n", status,
                 all_good ? "well" : "badly");
    std::abort();
  }
  // A failure in the first image leaves standard output empty; one in a later image leaves the
  // pages before it, closed properly, and names the image.
  if (status != 0 && images.empty()) {
    if (!job.empty() || message.rfind("ppm2pcl: standard input: ", 0) != 0) {
      std::abort();
    }
    return 0;
  }
  if (status != 0) {
    const std::string named =
        "ppm2pcl: standard input: image " + std::to_string(images.size() + 1) + ": ";
    if (message.rfind(named, 0) != 0) {
      std::fprintf(stderr, "message does not name the image: %s\n", message.c_str());
      std::abort();
    }
  } else if (!message.empty()) {
    std::abort();
  }
  std::string problem;
  const auto parsed = ppm2pcl::testing::parse_job(job, &problem);
  if (!parsed || parsed->pages.size() != images.size()) {
    std::fprintf(stderr, "bad job: %s\n", problem.c_str());
    std::abort();
  }
  // The rows as the printer rebuilds them must be the image, each sample scaled to a byte.
  for (std::size_t number = 0; number < images.size(); ++number) {
    const ppm2pcl::Pixmap& image = images[number];
    const ppm2pcl::testing::ParsedPage& page = parsed->pages[number];
    if (!page.ends_raster_graphics || page.announced_rows != image.rows ||
        page.pixels.size() != static_cast<std::size_t>(image.rows)) {
      std::fprintf(stderr, "page %zu is not complete\n", number + 1);
      std::abort();
    }
    for (int row = 0; row < image.rows; ++row) {
      const tesarn::sample* samples = image.row(row);
      const ppm2pcl::testing::Bytes& sent = page.pixels[static_cast<std::size_t>(row)];
      for (std::size_t index = 0; index < ppm2pcl::row_byte_count(image.cols); ++index) {
        if (sent[index] != static_cast<std::uint8_t>(samples[index] * 255u / image.maxval)) {
          std::fprintf(stderr, "page %zu row %d differs from the image at byte %zu\n", number + 1,
                       row, index);
          std::abort();
        }
      }
    }
  }
  return 0;
}
