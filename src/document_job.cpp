#include "document_job.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "image/ink_box.h"
#include "pcl/compact_row.h"
#include "pcl/delta_row.h"
#include "pcl/indexed_row.h"
#include "pcl/mono_row.h"
#include "pcl/page_placement.h"
#include "pcl/pclxl_page_setup.h"
#include "pcl/row_scaling.h"
#include "tesarn/exit_request.h"
#include "tesarn/memory.h"
#include "tesarn/stop_request.h"

namespace ppm2pcl {

namespace {

// The dots that `length` covers at `resolution` dots per inch, to the nearest, at least 1.
int dots_of(Decipoints length, int resolution) {
  constexpr std::int64_t per_inch = 720 * 10000;  // ten-thousandths of a decipoint in an inch
  const std::int64_t dots = (2 * length.ten_thousandths * resolution + per_inch) / (2 * per_inch);
  return static_cast<int>(std::max<std::int64_t>(dots, 1));
}

// What one page needs besides its image. All of it is allocated, and the palette of a -compact
// page known, before the page's first byte is written; it is released when the page ends.
struct PageBuffers {
  PageBuffers(const JobSettings& settings, const Pixmap& image,
              const std::optional<ColourPalette>& colours,
              const std::optional<PagePlacement>& placement)
      : row_bytes(tesarn::pm_allocrow(row_byte_count(image.cols), 1)), scale(image.maxval) {
    if (settings.mono) {
      // A page that the sheet scales is scaled here, to the dots it covers at the resolution.
      if (placement && placement->scaled) {
        cols = dots_of(placement->width, settings.resolution);
        rows = dots_of(placement->height, settings.resolution);
      } else {
        cols = image.cols;
        rows = image.rows;
      }
      n = mono_row_length(cols);
      mono.emplace(image.cols, cols);
      compact.emplace(n);
      return;
    }
    if (settings.compact) {
      palette = colours;
    }
    // PCL XL indexes by 1, 4 or 8 bits: a palette of 2 bits an index takes 4.
    if (settings.pclxl && palette) {
      palette->bits_per_index = pclxl::depth_bits(pclxl::palette_depth(palette->size));
    }
    n = palette ? indexed_row_length(image.cols, palette->bits_per_index)
                : row_byte_count(image.cols);
    if (palette) {
      indexed_row = tesarn::pm_allocrow(n, 1);
    }
    if (settings.compact) {
      compact.emplace(n);
    } else if (settings.compression == RasterMethod::delta_row) {
      delta.emplace(n);
    }
  }

  tesarn::byte_row row_bytes;  // the row scaled to 8 bits a primary
  SampleScale scale;
  std::optional<ColourPalette> palette;
  tesarn::byte_row indexed_row;  // the row as palette indices
  std::size_t n = 0;             // the bytes of a row as it goes to the printer
  std::optional<DeltaRowStage> delta;
  std::optional<CompactRowStage> compact;
  // A monochrome page: its size in dots, and its dither.
  int cols = 0;
  int rows = 0;
  std::optional<MonoRowStage> mono;
};

// The page setup of an image, where the job has one. An image larger than its sheet loses its
// right and bottom part; the user hears of it, and the job goes on.
std::optional<PagePlacement> place_image(const JobSettings& settings, const Pixmap& image,
                                         const PageSource& source, std::FILE* standard_error,
                                         const JobReports& reports) {
  if (settings.paper == nullptr) {
    return std::nullopt;
  }
  const PagePlacement placement = place_page(settings, image.cols, image.rows);
  if (placement.cut) {
    std::string text =
        source.image != 0 ? "image " + std::to_string(source.image) + ": " : std::string();
    text += "an image of " + std::to_string(image.cols) + " by " + std::to_string(image.rows) +
            " pixels is larger than " + placement.paper->name + " paper at " +
            std::to_string(settings.resolution) + " dpi: its right and bottom are cut off";
    if (reports.notice) {
      reports.notice(text);
    } else {
      std::fprintf(standard_error, "%s: %s: %s\n", tesarn::pm_program_name().c_str(),
                   source.name.c_str(), text.c_str());
    }
  }
  return placement;
}

// The 8-bit red, green and blue bytes of image row `row`, in the page's row buffer or in the
// image itself: the samples of a narrow image at maxval 255 are already the printer's bytes, and
// need no scaling.
const std::uint8_t* image_row_bytes(const Pixmap& image, int row, PageBuffers& page) {
  if (!image.narrow()) {
    scale_row(image.row(row), image.cols, page.scale, page.row_bytes.get());
    return page.row_bytes.get();
  }
  const std::uint8_t* bytes = image.narrow_row(row, page.row_bytes.get());
  if (page.scale.method() == SampleScale::Method::own_byte) {
    return bytes;
  }
  scale_row(bytes, image.cols, page.scale, page.row_bytes.get());
  return page.row_bytes.get();
}

// Hands each row of a colour page to `send`, top to bottom: its palette indices where the page
// has a palette, else its 8-bit red, green and blue bytes (page.n bytes either way).
template <typename Send>
void for_each_colour_row(const Pixmap& image, PageBuffers& page, const PageSource& source,
                         Send&& send) {
  // A row like the one above it (most rows of a text page) leaves the row as it is.
  const std::uint8_t* row_bytes = page.row_bytes.get();
  for (int row = 0; row < image.rows; ++row) {
    // A cancelled job ends between two rows, where the page can be closed.
    if (tesarn::pm_stop_requested()) {
      tesarn::pm_stopped(source.name);
    }
    if (image.cols > 0 && !image.repeats_row_above(row)) {
      // A row held as runs becomes palette indices straight from them.
      const std::span<const tesarn::pixel_run> runs =
          image.pixels.row_runs(static_cast<std::size_t>(row));
      if (page.palette && !runs.empty()) {
        pack_indexed_runs(runs, page.scale, *page.palette, page.indexed_row.get());
      } else {
        row_bytes = image_row_bytes(image, row, page);
      }
      if (page.palette && runs.empty()) {
        pack_indexed_row(row_bytes, image.cols, *page.palette, page.indexed_row.get());
      }
    }
    send(page.palette ? page.indexed_row.get() : row_bytes);
  }
}

void write_page(RasterJobWriter& job, const JobSettings& settings, const Pixmap& image,
                PageBuffers& page, const std::optional<PagePlacement>& placement,
                const PageSource& source) {
  if (placement) {
    job.write_page_setup(settings, *placement);
  }
  job.write_page_header(settings, image.cols, image.rows, page.palette ? &*page.palette : nullptr,
                        placement ? &*placement : nullptr);
  for_each_colour_row(image, page, source, [&](const std::uint8_t* bytes) {
    PreparedRow prepared{RasterMethod::unencoded, bytes, page.n};
    if (page.compact) {
      prepared = page.compact->prepare_compact_row(bytes, page.n, job.announced_method());
    } else if (page.delta) {
      prepared = page.delta->prepare_delta_row(bytes, page.n);
    }
    job.send_row(prepared.method, prepared.bytes, prepared.length);
  });
  job.write_page_trailer();
}

// Hands each dot row of a monochrome page to `send`, top to bottom: its bits (page.n bytes, 1
// for a black dot) and whether it is all white.
template <typename Send>
void for_each_mono_row(const Pixmap& image, PageBuffers& page, const PageSource& source,
                       Send&& send) {
  int last_source_row = -1;
  const std::uint8_t* row_bytes = page.row_bytes.get();
  for (int row = 0; row < page.rows && image.cols > 0; ++row) {
    if (tesarn::pm_stop_requested()) {
      tesarn::pm_stopped(source.name);
    }
    // The image row under the dot row's centre.
    const int from = page.rows == image.rows
                         ? row
                         : static_cast<int>((2 * static_cast<std::int64_t>(row) + 1) * image.rows /
                                            (2 * static_cast<std::int64_t>(page.rows)));
    bool white = false;
    const std::uint8_t* dots = nullptr;
    // A black-and-white page (a PBM's, a renderer's in black and white) needs no dither.
    if (image.maxval == 1 && image.narrow()) {
      const auto index = static_cast<std::size_t>(from);
      if (const std::uint8_t* bits = image.pixels.row_bits(index)) {
        dots = page.mono->black_and_white_bits(bits, &white);
      } else if (const std::span<const tesarn::pixel_run> runs = image.pixels.row_runs(index);
                 !runs.empty()) {
        dots = page.mono->black_and_white_row(runs, &white);
      } else {
        dots = page.mono->black_and_white_row(image.narrow_row(from, page.row_bytes.get()), &white);
      }
    }
    if (dots == nullptr) {
      if (from != last_source_row) {
        row_bytes = image_row_bytes(image, from, page);
        last_source_row = from;
      }
      dots = page.mono->dither_row(row_bytes, &white);
    }
    send(dots, white);
  }
}

// A page of a monochrome job: each row dithered to 1 bit and sent with the shortest method, a
// run of white rows skipped with one Y offset (and none at the page's end).
void write_mono_page(RasterJobWriter& job, const JobSettings& settings, const Pixmap& image,
                     PageBuffers& page, const std::optional<PagePlacement>& placement,
                     const PageSource& source) {
  if (placement) {
    job.write_page_setup(settings, *placement);
  }
  job.write_page_header(settings, page.cols, page.rows, nullptr, placement ? &*placement : nullptr);
  long long white_rows = 0;
  for_each_mono_row(image, page, source, [&](const std::uint8_t* dots, bool white) {
    if (white) {
      ++white_rows;
      return;
    }
    if (white_rows > 0) {
      job.skip_rows(white_rows);
      page.compact->clear_seed_row();
      white_rows = 0;
    }
    const PreparedRow prepared =
        page.compact->prepare_compact_row(dots, page.n, job.announced_method());
    job.send_row(prepared.method, prepared.bytes, prepared.length);
  });
  job.write_page_trailer();
}

// The bytes that a PCL XL job holds before they go out: about one block of rows.
constexpr std::size_t pclxl_bytes_held = 64 * 1024;

// A page of a PCL XL job, placed as its PCL 5 page would be, on `side` of its sheet: 24-bit RGB
// of the page's ink, indexed through the page's palette (of 1, 4 or 8 bits an index) or, in a
// monochrome job, 1-bit grey from the same dither, in which a 1 is a white dot. `send` takes the
// bytes made so far. `copies` says, once the page's bytes are sent, how many copies the printer
// makes of it.
template <typename Send, typename Copies>
void write_pclxl_page(pclxl::JobWriter& job, const JobSettings& settings, const Pixmap& image,
                      PageBuffers& page, const PagePlacement& placement, pclxl::DuplexSide side,
                      const PageSource& source, Send&& send, Copies&& copies) {
  pclxl::ImageStart start;
  start.x = static_cast<int>(placement.x);
  start.y = static_cast<int>(placement.y);
  if (settings.mono) {
    start.colour_space = pclxl::ColorSpace::grey;
    start.depth = pclxl::ColorDepth::one_bit;
    start.width = page.cols;
    start.height = page.rows;
  } else {
    start.width = image.cols;
    start.height = image.rows;
    if (page.palette) {
      start.mapping = pclxl::ColorMapping::indexed;
      start.depth = pclxl::palette_depth(page.palette->size);
      for (std::size_t index = 0; index < page.palette->size; ++index) {
        const Colour colour = page.palette->colours[index];
        start.palette.push_back(static_cast<char>(colour >> 16));
        start.palette.push_back(static_cast<char>(colour >> 8 & 0xFF));
        start.palette.push_back(static_cast<char>(colour & 0xFF));
      }
    }
    if (placement.scaled) {
      start.destination_width = dots_of(placement.width, settings.resolution);
      start.destination_height = dots_of(placement.height, settings.resolution);
    }
  }
  // An RGB page leaves out the white around its ink, which the paper prints as it is: white is
  // no byte 0 of RGB, so each block's first row of delta rows would replace it, and the other
  // codings would send it. An indexed page's white is mostly index 0, which costs little.
  InkBox ink{0, 0, start.width, start.height};
  if (!settings.mono && !page.palette && !placement.scaled) {
    ink = find_ink_box(image, page.row_bytes.get());
    start.x += ink.left;
    start.y += ink.top;
    start.width = ink.right - ink.left;
    start.height = ink.bottom - ink.top;
  }
  constexpr int largest_xy = 32767;
  if (start.width > 65535 || start.height > 65535 || start.x > largest_xy || start.y > largest_xy ||
      start.destination_width > 65535 || start.destination_height > 65535) {
    tesarn::pm_error(source.name, "a page of " + std::to_string(start.width) + " by " +
                                      std::to_string(start.height) + " dots at " +
                                      std::to_string(settings.resolution) +
                                      " dpi is larger than PCL XL can place");
  }
  job.begin_page(pclxl::page_start(settings, placement, side));
  if (start.width > 0 && start.height > 0) {
    job.begin_image(start);
    if (settings.mono) {
      tesarn::byte_row light = tesarn::pm_allocrow(page.n, 1);
      for_each_mono_row(image, page, source, [&](const std::uint8_t* dots, bool) {
        for (std::size_t index = 0; index < page.n; ++index) {
          light.get()[index] = static_cast<std::uint8_t>(~dots[index]);
        }
        job.add_row(light.get());
        send(false);
      });
    } else {
      int row = 0;
      for_each_colour_row(image, page, source, [&](const std::uint8_t* bytes) {
        if (row >= ink.top && row < ink.bottom) {
          job.add_row(bytes + bytes_per_pixel * static_cast<std::size_t>(ink.left));
          send(false);
        }
        ++row;
      });
    }
    job.end_image();
  }
  send(true);
  job.end_page(copies());
  send(true);
}

}  // namespace

DocumentJob::DocumentJob(const JobSettings& settings, std::FILE* output, std::FILE* standard_error,
                         JobReports reports)
    : settings_(settings),
      standard_error_(standard_error),
      reports_(std::move(reports)),
      writer_(output),
      pclxl_output_(output) {}

void DocumentJob::add_page(const Pixmap& image, const std::optional<ColourPalette>& palette,
                           const PageSource& source) {
  const std::optional<PagePlacement> placement =
      place_image(settings_, image, source, standard_error_, reports_);
  PageBuffers page(settings_, image, palette, placement);

  if (!opened_) {
    if (settings_.document_copies > 1) {
      recording_ = open_scratch_file();
    }
    // From the first byte on, a failure closes the job before it is reported: the pages that
    // went out end as a whole job, and the printer takes the next job as one of its own.
    if (settings_.pclxl) {
      pclxl_.open_job(settings_.job_name.value_or(""), settings_.resolution, settings_.mono);
      send_pclxl_bytes(true);
      // Each PCL XL page names its own side of the sheet: a further copy is its pages again.
      if (recording_) {
        pclxl_output_.record_to(recording_.get());
      }
    } else {
      writer_.write_job_opening(settings_);
    }
    opened_ = true;
  }
  try {
    if (settings_.pclxl) {
      write_pclxl_page(
          pclxl_, settings_, image, page, *placement, pclxl_side(placement->paper), source,
          [this](bool whole) { send_pclxl_bytes(whole); }, [this] { return pclxl_page_copies(); });
      pclxl_page_done(++pages_);
      return;
    }
    if (pages_ == 0) {
      if (recording_) {
        writer_.start_recording(recording_.get());
      }
    } else {
      writer_.write_page_break(settings_, placement ? &*placement : nullptr);
    }
    if (settings_.mono) {
      write_mono_page(writer_, settings_, image, page, placement, source);
    } else {
      write_page(writer_, settings_, image, page, placement, source);
    }
    page_done(++pages_);
  } catch (...) {
    close_failed();
    throw;
  }
}

void DocumentJob::send_pclxl_bytes(bool whole) {
  if (whole || pclxl_bytes_.size() >= pclxl_bytes_held) {
    pclxl_output_.bytes(pclxl_bytes_.data(), pclxl_bytes_.size());
    pclxl_bytes_.clear();
  }
}

pclxl::DuplexSide DocumentJob::pclxl_side(const Paper* paper) {
  if (settings_.duplex == Duplex::none) {
    return pclxl::DuplexSide::front;
  }
  // A page goes on the back of the sheet before unless that sheet's paper differs.
  if (pclxl_sides_.last_on_front && pclxl_sides_.front_paper == paper) {
    pclxl_sides_.last_on_front = false;
    return pclxl::DuplexSide::back;
  }
  pclxl_sides_ = {true, paper};
  return pclxl::DuplexSide::front;
}

void DocumentJob::page_done(int page) {
  const int page_copies = settings_.copies > 1 ? settings_.copies : 1;
  if (recording_) {
    if (const std::optional<int> first =
            writer_.end_recorded_page(settings_, page, settings_.document_copies)) {
      report_copies_uncollated(writer_.recording_error(), *first);
      // Pages of the sheet already reported once are now printed by the printer as often.
      for (int earlier = *first; earlier < page && reports_.page_written; ++earlier) {
        reports_.page_written(earlier, settings_.document_copies - 1);
      }
    }
  }
  // A page is reported once its bytes have reached the output.
  if (reports_.page_written) {
    flush_output();
    const bool copied_by_printer = recording_ && writer_.recording_given_up();
    reports_.page_written(page, copied_by_printer ? settings_.document_copies : page_copies);
  }
}

void DocumentJob::report_copies_uncollated(int error, int first_page) {
  if (reports_.notice) {
    reports_.notice("the scratch file for the collated copies ran out of room (" +
                    std::string(std::strerror(error)) + "): the printer makes the " +
                    std::to_string(settings_.document_copies) + " copies of page " +
                    std::to_string(first_page) + " on, uncollated");
  }
}

int DocumentJob::pclxl_copies() const {
  return pclxl_recorded_.lost ? settings_.document_copies : std::max(settings_.copies, 1);
}

int DocumentJob::pclxl_page_copies() {
  // The page's bytes are all sent: flushed to disk, its recording is known whole or lost.
  if (recording_ && !pclxl_recorded_.lost &&
      (!pclxl_output_.recording_end() || pclxl_output_.recording_lost())) {
    pclxl_recorded_.lost = true;
    report_copies_uncollated(pclxl_output_.recording_error(), pages_ + 1);
  }
  return pclxl_copies();
}

void DocumentJob::pclxl_page_done(int page) {
  if (recording_ && !pclxl_recorded_.lost) {
    if (const std::optional<long> end = pclxl_output_.recording_end()) {
      pclxl_recorded_.end = *end;
      pclxl_recorded_.pages = page;
    }
  }
  if (reports_.page_written) {
    flush_output();
    reports_.page_written(page, pclxl_copies());
  }
}

void DocumentJob::finish() {
  try {
    if (settings_.pclxl && recording_) {
      // A page whose recording was lost as it ended is copied by the printer from the next on.
      pclxl_output_.record_to(nullptr);
      for (int copy = 2; copy <= settings_.document_copies && pclxl_recorded_.pages > 0; ++copy) {
        pclxl_output_.replay(recording_.get(), pclxl_recorded_.end);
        if (reports_.page_written) {
          pclxl_output_.finish();
        }
        for (int page = 0; page < pclxl_recorded_.pages; ++page) {
          ++pages_;
          if (reports_.page_written) {
            reports_.page_written(pages_, 1);
          }
        }
      }
    }
    // The further copies are the pages recorded from the first.
    const int recorded_pages = recording_ && !settings_.pclxl ? writer_.recorded_pages() : 0;
    for (int copy = 2; copy <= settings_.document_copies && recorded_pages > 0; ++copy) {
      writer_.replay_recording(settings_, recording_.get());
      if (reports_.page_written) {
        writer_.flush();
      }
      for (int page = 0; page < recorded_pages; ++page) {
        ++pages_;
        if (reports_.page_written) {
          reports_.page_written(pages_, 1);
        }
      }
    }
    if (settings_.pclxl) {
      pclxl_.close_job(settings_.job_name.value_or(""));
      send_pclxl_bytes(true);
      pclxl_output_.finish();
    } else {
      writer_.write_job_closing(settings_);
    }
    closed_ = true;
  } catch (...) {
    close_failed();
    throw;
  }
}

void DocumentJob::flush_output() {
  if (settings_.pclxl) {
    pclxl_output_.finish();
  } else {
    writer_.flush();
  }
}

void DocumentJob::close_failed() noexcept {
  if (opened_ && !closed_ && settings_.pclxl) {
    // Where the output itself failed, nothing more can go out.
    try {
      pclxl_.close_failed_job(settings_.job_name.value_or(""));
      send_pclxl_bytes(true);
      pclxl_output_.finish();
    } catch (...) {
    }
  } else if (opened_ && !closed_) {
    writer_.close_failed_job(settings_);
  }
  closed_ = true;
}

}  // namespace ppm2pcl
