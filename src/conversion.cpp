#include "conversion.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "command_line.h"
#include "image/read_pixmap.h"
#include "pcl/colour_palette.h"
#include "pcl/compact_row.h"
#include "pcl/delta_row.h"
#include "pcl/indexed_row.h"
#include "pcl/page_placement.h"
#include "pcl/raster_job.h"
#include "pcl/row_scaling.h"
#include "scratch_file.h"
#include "tesarn/exit_request.h"
#include "tesarn/memory.h"
#include "tesarn/program.h"
#include "tesarn/stop_request.h"

namespace ppm2pcl {

namespace {

constexpr tesarn::program_help help{USAGE_TEXT, OPTIONS_HELP, VERSION_TEXT};

// The colours of a -compact page, counted as its rows are read: each row is looked at while it
// is still in the processor's cache, instead of in a pass of its own over the whole image.
class ColourCounting final : public tesarn::row_observer {
 public:
  void image_begun(int cols, int, tesarn::sample maxval) override {
    count_.reset();
    scale_.emplace(maxval);
    row_bytes_ = tesarn::pm_allocrow(row_byte_count(cols), 1);
    count_.emplace(*scale_, cols, row_bytes_.get());
  }
  void row_read(const tesarn::pixel_array& pixels, int index) override {
    count_->add_image_row(pixels, static_cast<std::size_t>(index));
  }

  std::optional<ColourPalette> palette() const { return count_ ? count_->palette() : std::nullopt; }

 private:
  std::optional<SampleScale> scale_;
  tesarn::byte_row row_bytes_;
  std::optional<ColourCount> count_;
};

// What one page needs besides its image. All of it is allocated, and the palette of a -compact
// page known, before the page's first byte is written; it is released when the page ends.
struct PageBuffers {
  PageBuffers(const JobSettings& settings, const Pixmap& image, const ColourCounting& colours)
      : row_bytes(tesarn::pm_allocrow(row_byte_count(image.cols), 1)), scale(image.maxval) {
    if (settings.compact) {
      palette = colours.palette();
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
};

// The page setup of an image, where the job has one. An image larger than its sheet loses its
// right and bottom part; the user hears of it, and the job goes on.
std::optional<PagePlacement> place_image(const JobSettings& settings, const Pixmap& image,
                                         const tesarn::input_stream& input,
                                         std::FILE* standard_error, const JobReports& reports) {
  if (settings.paper == nullptr) {
    return std::nullopt;
  }
  const PagePlacement placement = place_page(settings, image.cols, image.rows);
  if (placement.cut) {
    std::string text =
        settings.multipage ? "image " + std::to_string(input.images_begun()) + ": " : std::string();
    text += "an image of " + std::to_string(image.cols) + " by " + std::to_string(image.rows) +
            " pixels is larger than " + placement.paper->name + " paper at " +
            std::to_string(settings.resolution) + " dpi: its right and bottom are cut off";
    if (reports.notice) {
      reports.notice(text);
    } else {
      std::fprintf(standard_error, "%s: %s: %s\n", tesarn::pm_program_name().c_str(),
                   input.name().c_str(), text.c_str());
    }
  }
  return placement;
}

void write_page(RasterJobWriter& job, const JobSettings& settings, const Pixmap& image,
                PageBuffers& page, const std::optional<PagePlacement>& placement,
                const tesarn::input_stream& input) {
  if (placement) {
    job.write_page_setup(settings, *placement);
  }
  job.write_page_header(settings, image.cols, image.rows, page.palette ? &*page.palette : nullptr,
                        placement ? &*placement : nullptr);
  // The samples of a narrow image at maxval 255 are already the printer's bytes: they need no
  // scaling, and a row held as bytes no buffer of its own. A row like the one above it (most rows
  // of a text page) leaves the row as it is.
  const bool samples_are_bytes = page.scale.method() == SampleScale::Method::own_byte;
  const std::uint8_t* row_bytes = page.row_bytes.get();
  for (int row = 0; row < image.rows; ++row) {
    // A cancelled job ends between two rows, where the page can be closed.
    if (tesarn::pm_stop_requested()) {
      tesarn::pm_stopped(input.name());
    }
    if (image.cols > 0 && !image.repeats_row_above(row)) {
      // A row held as runs becomes palette indices straight from them.
      const std::span<const tesarn::pixel_run> runs =
          image.pixels.row_runs(static_cast<std::size_t>(row));
      if (page.palette && !runs.empty()) {
        pack_indexed_runs(runs, page.scale, *page.palette, page.indexed_row.get());
      } else if (!image.narrow()) {
        scale_row(image.row(row), image.cols, page.scale, page.row_bytes.get());
        row_bytes = page.row_bytes.get();
      } else if (samples_are_bytes) {
        row_bytes = image.narrow_row(row, page.row_bytes.get());
      } else {
        scale_row(image.narrow_row(row, page.row_bytes.get()), image.cols, page.scale,
                  page.row_bytes.get());
        row_bytes = page.row_bytes.get();
      }
      if (page.palette && runs.empty()) {
        pack_indexed_row(row_bytes, image.cols, *page.palette, page.indexed_row.get());
      }
    }
    const std::uint8_t* bytes = page.palette ? page.indexed_row.get() : row_bytes;
    PreparedRow prepared{RasterMethod::unencoded, bytes, page.n};
    if (page.compact) {
      prepared = page.compact->prepare_compact_row(bytes, page.n, job.announced_method());
    } else if (page.delta) {
      prepared = page.delta->prepare_delta_row(bytes, page.n);
    }
    job.send_row(prepared.method, prepared.bytes, prepared.length);
  }
  job.write_page_trailer();
}

void convert(int argc, char** argv, std::FILE* standard_input, std::FILE* standard_output,
             std::FILE* standard_error) {
  tesarn::ppm_init(&argc, argv, help);
  CommandLine command_line = parse_command_line(argc, argv, standard_input);
  convert_document(command_line.settings, command_line.input, standard_output, standard_error);
}

// The name of the image being read, for a message: with -multipage, its number in the stream.
std::string image_name(const JobSettings& settings, const tesarn::input_stream& input) {
  if (!settings.multipage || input.images_begun() == 0) {
    return input.name();
  }
  return input.name() + ": image " + std::to_string(input.images_begun());
}

// Reads the images of a -multipage stream after `image` until one that is among the pages asked
// for, into `image`; false where the stream ends first, or no later page is asked for.
bool read_next_page_image(const JobSettings& settings, tesarn::input_stream& input, Pixmap& image,
                          tesarn::row_observer* observer, tesarn::sample_storage storage) {
  for (;;) {
    if (past_page_ranges(settings.page_ranges, input.images_begun())) {
      return false;
    }
    // The last page's pixels are done with; the next image may be read into their memory.
    tesarn::pixel_array recycled = std::move(image.pixels);
    image = Pixmap{};
    if (!tesarn::pm_nextimage(input)) {
      return false;
    }
    image = read_pixmap(input, true, std::move(recycled), observer, storage);
    if (in_page_ranges(settings.page_ranges, input.images_begun())) {
      return true;
    }
  }
}

// Every page after the first, then the further copies and the end of the job. Whatever fails
// here comes after the job's first byte: the caller closes the job.
void write_rest_of_job(RasterJobWriter& job, const JobSettings& settings,
                       tesarn::input_stream& input, std::FILE* standard_error,
                       const JobReports& reports, ColourCounting& colours, Pixmap& image,
                       std::FILE* recording) {
  tesarn::row_observer* observer = settings.compact ? &colours : nullptr;
  const tesarn::sample_storage storage =
      settings.multipage ? tesarn::sample_storage::narrow_up_to_255 : tesarn::sample_storage::wide;
  const int page_copies = settings.copies > 1 ? settings.copies : 1;
  int pages = 1;
  // A page is reported once its bytes have reached the output.
  const auto page_done = [&](int page) {
    if (recording != nullptr) {
      if (const std::optional<int> first =
              job.end_recorded_page(settings, page, settings.document_copies)) {
        if (reports.notice) {
          reports.notice("the scratch file for the collated copies ran out of room (" +
                         std::string(std::strerror(job.recording_error())) +
                         "): the printer makes the " + std::to_string(settings.document_copies) +
                         " copies of page " + std::to_string(*first) + " on, uncollated");
        }
        // Pages of the sheet already reported once are now printed by the printer as often.
        for (int earlier = *first; earlier < page && reports.page_written; ++earlier) {
          reports.page_written(earlier, settings.document_copies - 1);
        }
      }
    }
    if (reports.page_written) {
      job.flush();
      const bool copied_by_printer = recording != nullptr && job.recording_given_up();
      reports.page_written(page, copied_by_printer ? settings.document_copies : page_copies);
    }
  };
  page_done(pages);
  // Every further image of a -multipage stream is a page of its own.
  while (settings.multipage && read_next_page_image(settings, input, image, observer, storage)) {
    PageBuffers page(settings, image, colours);
    const std::optional<PagePlacement> placement =
        place_image(settings, image, input, standard_error, reports);
    job.write_page_break(settings, placement ? &*placement : nullptr);
    write_page(job, settings, image, page, placement, input);
    page_done(++pages);
  }
  tesarn::pm_close(input);
  // The further copies are the pages recorded from the first.
  const int recorded_pages = recording != nullptr ? job.recorded_pages() : 0;
  for (int copy = 2; copy <= settings.document_copies && recorded_pages > 0; ++copy) {
    job.replay_recording(settings, recording);
    if (reports.page_written) {
      job.flush();
      for (int page = 0; page < recorded_pages; ++page) {
        reports.page_written(++pages, 1);
      }
    }
  }
  job.write_job_closing(settings);
}

void convert_pages(const JobSettings& settings, tesarn::input_stream& input, std::FILE* output,
                   std::FILE* standard_error, const JobReports& reports) {
  if (settings.multipage) {
    // A renderer in front of us goes on writing the next page while this one converts.
    input.start_read_ahead();
  }
  ColourCounting colours;
  tesarn::row_observer* observer = settings.compact ? &colours : nullptr;
  // The pages of a document are held a byte a sample where their maxval allows, and a
  // renderer's pages with their rows as records (a repeated row once, a row of long runs as its
  // runs): a text page takes a few MB instead of 400, which the system need not find fresh, and
  // the conversion of a page stays well within the time a renderer takes to make the next.
  const tesarn::sample_storage storage =
      settings.multipage ? tesarn::sample_storage::narrow_up_to_255 : tesarn::sample_storage::wide;
  Pixmap image = read_pixmap(input, settings.multipage, {}, observer, storage);
  if (!in_page_ranges(settings.page_ranges, 1) &&
      !(settings.multipage && read_next_page_image(settings, input, image, observer, storage))) {
    tesarn::pm_error(input.name(), "no page of the document is among the pages asked for (" +
                                       page_ranges_text(settings.page_ranges) + ")");
  }

  RasterJobWriter job(output);
  ScratchFile recording;
  std::optional<PageBuffers> page;
  page.emplace(settings, image, colours);
  if (settings.document_copies > 1) {
    recording = open_scratch_file();
  }
  const std::optional<PagePlacement> placement =
      place_image(settings, image, input, standard_error, reports);
  // From the first byte on, a failure closes the job before it is reported: the pages that
  // went out end as a whole job, and the printer takes the next job as one of its own.
  job.write_job_opening(settings);
  try {
    if (recording) {
      job.start_recording(recording.get());
    }
    write_page(job, settings, image, *page, placement, input);
    page.reset();
    write_rest_of_job(job, settings, input, standard_error, reports, colours, image,
                      recording.get());
  } catch (...) {
    job.close_failed_job(settings);
    throw;
  }
}

}  // namespace

void convert_document(const JobSettings& settings, tesarn::input_stream& input, std::FILE* output,
                      std::FILE* standard_error, const JobReports& reports) {
  try {
    convert_pages(settings, input, output, standard_error, reports);
  } catch (const std::bad_alloc&) {
    // Memory that the system refused anywhere in the run is the run's failure like any other.
    tesarn::pm_error(image_name(settings, input), "out of memory");
  }
}

int run_conversion(int argc, char** argv, std::FILE* standard_input, std::FILE* standard_output,
                   std::FILE* standard_error) {
  try {
    convert(argc, argv, standard_input, standard_output, standard_error);
    return 0;
  } catch (const tesarn::exit_request& request) {
    return tesarn::pm_deliver(request, standard_output, standard_error);
  } catch (const std::bad_alloc&) {
    std::fprintf(standard_error, "%s: out of memory\n", tesarn::pm_program_name().c_str());
    return tesarn::failure_status;
  }
}

}  // namespace ppm2pcl
