// Fuzz target: the printer application's reading of a client's raster. The input is a PWG or
// Apple raster stream, read through libcups as PAPPL reads a client's. Every page whose header
// the driver takes (raster_page_problem) is received line by line as the driver receives it
// (ReceivedPage) and written as the printer application writes it; the job must parse, with
// each page's pixels those of its lines, grey lines grey and the rows that never came white.
// A header the driver refuses ends the stream, as it ends the job.
#include <cups/raster.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document_job.h"
#include "drivers/received_page.h"
#include "fuzz_limits.h"
#include "support/job_parser.h"
#include "support/runs.h"
#include "tesarn/exit_request.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

ssize_t read_input(void* context, unsigned char* buffer, std::size_t length) {
  auto* input = static_cast<Input*>(context);
  const std::size_t count = std::min(length, input->size - input->at);
  std::memcpy(buffer, input->data + input->at, count);
  input->at += count;
  return static_cast<ssize_t>(count);
}

struct RasterCloser {
  void operator()(cups_raster_t* raster) const { cupsRasterClose(raster); }
};

using Rows = std::vector<std::vector<std::uint8_t>>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ppm2pcl;
  Input input{data, size};
  const std::unique_ptr<cups_raster_t, RasterCloser> raster(
      cupsRasterOpenIO(read_input, &input, CUPS_RASTER_READ));
  if (!raster) {
    return 0;
  }
  JobSettings settings;
  settings.compact = true;
  settings.multipage = true;
  testing::CapturedStream output;
  std::vector<Rows> expected;
  try {
    DocumentJob document(settings, output.file(), stderr, {});
    cups_page_header2_t header;
    std::uint64_t pixels = 0;
    while (cupsRasterReadHeader2(raster.get(), &header) != 0) {
      pixels += std::uint64_t{header.cupsWidth} * header.cupsHeight;
      if (printer_app::raster_page_problem(header) || pixels > fuzzing::max_pixels) {
        break;
      }
      std::string problem;
      const std::unique_ptr<printer_app::ReceivedPage> page =
          printer_app::ReceivedPage::start(header, false, header.cupsBytesPerLine, &problem);
      if (!page) {
        std::abort();  // a page of at most max_pixels always has its memory
      }
      const std::size_t cols = header.cupsWidth;
      const bool grey = header.cupsBitsPerPixel == 8;
      Rows rows(header.cupsHeight, std::vector<std::uint8_t>(3 * cols, 0xFF));
      std::vector<std::uint8_t> line(header.cupsBytesPerLine);
      for (unsigned y = 0; y < header.cupsHeight; ++y) {
        if (cupsRasterReadPixels(raster.get(), line.data(), header.cupsBytesPerLine) == 0) {
          break;
        }
        page->add_line(y, line.data());
        for (std::size_t col = 0; col < cols; ++col) {
          for (std::size_t sample = 0; sample < 3; ++sample) {
            rows[y][3 * col + sample] = line[grey ? col : 3 * col + sample];
          }
        }
      }
      std::optional<ColourPalette> palette;
      const Pixmap image = page->finish(&palette);
      document.add_page(image, palette, {"fuzz", static_cast<int>(expected.size()) + 1});
      expected.push_back(std::move(rows));
    }
    if (!expected.empty()) {
      document.finish();
    }
  } catch (const tesarn::exit_request&) {
    std::abort();  // nothing of a page within the limits may fail
  }
  if (expected.empty()) {
    return 0;
  }
  std::string problem;
  const std::optional<testing::ParsedJob> job = testing::parse_job(output.contents(), &problem);
  if (!job || job->pages.size() != expected.size()) {
    std::abort();
  }
  for (std::size_t index = 0; index < expected.size(); ++index) {
    if (job->pages[index].pixels != expected[index]) {
      std::abort();
    }
  }
  return 0;
}
