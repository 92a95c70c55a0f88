// Fuzz target: the whole run in-process. The first bytes choose the options, the rest is the
// image (or, with -multipage, the stream of images) on standard input, and the job is captured
// in memory. A run either succeeds with a well-formed job whose pages rebuild the images exactly,
// transfer for announced row, or fails with a message: with nothing at all on standard output
// when the first image is bad, and with the earlier pages complete when a later one is.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conversion.h"
#include "fuzz_limits.h"
#include "pcl/paper.h"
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
constexpr std::uint8_t option_page_setup = 128;
constexpr std::size_t option_bytes = 1 + 2 * sizeof(std::int32_t);
// With page setup, one more byte follows the numbers: bits 0-3 choose the paper (from 11 on,
// auto), bit 4 asks for -fit, bits 5 and 6 for -duplex (1 long, 2 short), and bit 7 for two
// copies and a job name that tries to start PJL commands of its own.
constexpr std::uint8_t setup_fit = 16;
constexpr std::uint8_t setup_copies_and_name = 128;

// The messages of a run without the warnings about images cut at the sheet's edge.
std::string without_cut_warnings(const std::string& message) {
  std::string kept;
  for (std::size_t start = 0; start < message.size();) {
    std::size_t end = message.find('\n', start);
    end = end == std::string::npos ? message.size() : end + 1;
    const std::string line = message.substr(start, end - start);
    if (line.find("are cut off") == std::string::npos) {
      kept += line;
    }
    start = end;
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < option_bytes) {
    return 0;
  }
  std::int32_t gamma = 0;
  std::int32_t resolution = 0;
  std::memcpy(&gamma, data + 1, sizeof gamma);
  std::memcpy(&resolution, data + 1 + sizeof gamma, sizeof resolution);
  const bool page_setup = (data[0] & option_page_setup) != 0;
  std::size_t header_bytes = option_bytes;
  std::uint8_t setup = 0;
  if (page_setup) {
    if (size <= option_bytes) {
      return 0;
    }
    setup = data[option_bytes];
    ++header_bytes;
    // Page setup needs a positive resolution; any other is refused before the run.
    if (resolution < 1) {
      resolution = resolution == INT32_MIN ? 1 : std::max(1, -resolution);
    }
  }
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
  const int paper = setup & 15;
  const int duplex = (setup >> 5) & 3;
  if (page_setup) {
    words.emplace_back("-paper");
    words.emplace_back(paper < static_cast<int>(ppm2pcl::papers.size())
                           ? ppm2pcl::papers[static_cast<std::size_t>(paper)].name
                           : "auto");
    if ((setup & setup_fit) != 0)
      words.emplace_back("-fit");
    if (duplex == 1 || duplex == 2) {
      words.emplace_back("-duplex");
      words.emplace_back(duplex == 1 ? "long" : "short");
    }
    if ((setup & setup_copies_and_name) != 0) {
      words.insert(words.end(), {"-copies", "2", "-jobname", "x\"\n@PJL RESET\x1b%-12345X"});
    }
  }
  std::vector<char*> argv = ppm2pcl::testing::argument_vector(words);

  std::FILE* in =
      fmemopen(const_cast<std::uint8_t*>(data + header_bytes), size - header_bytes, "rb");
  ppm2pcl::testing::CapturedStream out;
  ppm2pcl::testing::CapturedStream err;
  if (in == nullptr) {
    return 0;
  }
  const int status = ppm2pcl::run_conversion(static_cast<int>(words.size()), argv.data(), in,
                                             out.file(), err.file());
  std::fclose(in);
  const std::string job = out.contents();
  const std::string message = page_setup ? without_cut_warnings(err.contents()) : err.contents();

  // The images that the input holds, read again one after another, and the failure if any.
  std::FILE* again =
      fmemopen(const_cast<std::uint8_t*>(data + header_bytes), size - header_bytes, "rb");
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
    // With page setup every page starts on the sheet; a fitted one stays within it.
    const ppm2pcl::testing::SheetPlacement& placement = page.placement;
    if (page_setup &&
        (placement.left < -1e-6 || placement.top < -1e-6 || !placement.rows_follow_orientation ||
         ((setup & setup_fit) != 0 && image.cols > 0 && image.rows > 0 &&
          (placement.left + placement.pixel_width * image.cols > placement.sheet_width + 1e-6 ||
           placement.top + placement.pixel_height * image.rows > placement.sheet_height + 1e-6)))) {
      std::fprintf(stderr, "page %zu is placed off its sheet\n", number + 1);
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
