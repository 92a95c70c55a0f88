// Fuzz target: the whole run in-process. The first bytes choose the options, the rest is the
// image on standard input, and the job is captured in memory. A run either succeeds with a
// well-formed job of exactly one transfer per announced row that rebuilds the image, or fails with
// a message and nothing at all on standard output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conversion.h"
#include "fuzz_limits.h"
#include "support/job_parser.h"
#include "support/runs.h"
#include "tesarn/ppm_reader.h"

namespace {

// Bits of the first input byte.
constexpr std::uint8_t option_delta = 1;
constexpr std::uint8_t option_float = 2;
constexpr std::uint8_t option_noreset = 4;
constexpr std::uint8_t option_gamma = 8;
constexpr std::uint8_t option_resolution = 16;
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
  tesarn::pm_set_pixel_limit(ppm2pcl::fuzzing::max_pixels);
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

  if (status != 0) {
    if (!job.empty() || message.rfind("ppm2pcl: standard input: ", 0) != 0) {
      std::abort();
    }
    return 0;
  }
  std::string problem;
  const auto parsed = ppm2pcl::testing::parse_job(job, &problem);
  if (!message.empty() || !parsed || !parsed->ends_raster_graphics ||
      parsed->announced_rows != static_cast<long long>(parsed->rows.size())) {
    std::fprintf(stderr, "bad job: %s\n", problem.c_str());
    std::abort();
  }
  // The rows as the printer rebuilds them must be the image, each sample scaled to a byte.
  std::FILE* again =
      fmemopen(const_cast<std::uint8_t*>(data + option_bytes), size - option_bytes, "rb");
  tesarn::input_stream input(again, "fuzz", true);
  int cols = 0;
  int rows = 0;
  tesarn::sample maxval = 1;
  const tesarn::pixel_array pixels = tesarn::ppm_readppm(input, &cols, &rows, &maxval);
  for (int row = 0; row < rows; ++row) {
    const tesarn::sample* samples = pixels.row(static_cast<std::size_t>(row));
    const ppm2pcl::testing::Bytes& sent = parsed->rows[static_cast<std::size_t>(row)];
    for (std::size_t index = 0; index < static_cast<std::size_t>(cols) * 3; ++index) {
      if (sent[index] != static_cast<std::uint8_t>(samples[index] * 255u / maxval)) {
        std::fprintf(stderr, "row %d differs from the image at byte %zu\n", row, index);
        std::abort();
      }
    }
  }
  return 0;
}
