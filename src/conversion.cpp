#include "conversion.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "colour_counting.h"
#include "command_line.h"
#include "document_job.h"
#include "image/read_pixmap.h"
#include "pages_by_turns.h"
#include "tesarn/exit_request.h"
#include "tesarn/program.h"

namespace ppm2pcl {

namespace {

constexpr tesarn::program_help help{USAGE_TEXT, OPTIONS_HELP, VERSION_TEXT};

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

// Writes the pages that `next_page` reads (true for each, false where the document ends) as one
// job, each added by `add_page`; `close_input` ends the reading once the last page is in. A bad
// page after the first comes after pages that have gone out: the job is closed properly before
// the report.
template <typename NextPage, typename AddPage, typename CloseInput>
void write_pages(const JobSettings& settings, const std::string& name, std::FILE* output,
                 std::FILE* standard_error, const JobReports& reports, NextPage next_page,
                 AddPage add_page, CloseInput close_input) {
  if (!next_page()) {
    tesarn::pm_error(name, "no page of the document is among the pages asked for (" +
                               page_ranges_text(settings.page_ranges) + ")");
  }
  DocumentJob job(settings, output, standard_error, reports);
  add_page(job);
  try {
    while (next_page()) {
      add_page(job);
    }
    close_input();
    job.finish();
  } catch (...) {
    job.close_failed();
    throw;
  }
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
  Pixmap image;
  bool first = true;
  // The first image, and every further image of a -multipage stream, is a page of its own.
  const auto next_page = [&] {
    if (first) {
      first = false;
      image = read_pixmap(input, settings.multipage, {}, observer, storage);
      if (in_page_ranges(settings.page_ranges, 1)) {
        return true;
      }
    }
    return settings.multipage && read_next_page_image(settings, input, image, observer, storage);
  };
  const auto add_page = [&](DocumentJob& job) {
    job.add_page(image, colours.palette(),
                 PageSource{input.name(), settings.multipage ? input.images_begun() : 0});
  };
  write_pages(settings, input.name(), output, standard_error, reports, next_page, add_page,
              [&] { tesarn::pm_close(input); });
}

// The pages of a document that several renderers write by turns, one stream each.
void convert_pages_by_turns(const JobSettings& settings, std::vector<tesarn::input_stream>& streams,
                            std::FILE* output, std::FILE* standard_error,
                            const JobReports& reports) {
  const std::string name = streams.front().name();
  std::optional<PagesByTurns> pages;
  pages.emplace(streams, tesarn::sample_storage::narrow_up_to_255, settings.compact);
  ReadPage page;
  // The next page among those asked for; false where the document ends first.
  const auto next_page = [&] {
    while (!past_page_ranges(settings.page_ranges, pages->pages_taken()) && pages->next(page)) {
      if (in_page_ranges(settings.page_ranges, page.number)) {
        return true;
      }
    }
    return false;
  };
  const auto add_page = [&](DocumentJob& job) {
    job.add_page(page.image, page.palette, PageSource{name, page.number});
  };
  write_pages(settings, name, output, standard_error, reports, next_page, add_page, [&] {
    pages.reset();
    for (tesarn::input_stream& stream : streams) {
      tesarn::pm_close(stream);
    }
  });
}

}  // namespace

void convert_document(const JobSettings& settings, tesarn::input_stream& input, std::FILE* output,
                      std::FILE* standard_error, const JobReports& reports) {
  try {
    convert_pages(settings, input, output, standard_error, reports);
  } catch (const std::bad_alloc&) {
    // Memory that the system refused anywhere in the run is the run's failure like any other.
    tesarn::pm_out_of_memory(image_name(settings, input), "out of memory");
  }
}

void convert_document(const JobSettings& settings, std::vector<tesarn::input_stream>& streams,
                      std::FILE* output, std::FILE* standard_error, const JobReports& reports) {
  if (streams.size() == 1) {
    convert_document(settings, streams.front(), output, standard_error, reports);
    return;
  }
  try {
    convert_pages_by_turns(settings, streams, output, standard_error, reports);
  } catch (const std::bad_alloc&) {
    tesarn::pm_out_of_memory(streams.front().name(), "out of memory");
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
