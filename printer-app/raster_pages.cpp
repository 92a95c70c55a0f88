/*
 * Prints a job's raster pages by gathering each page's rows in memory and handing the whole page
 * to a DocumentJob that writes to the device stream. A RasterJob made at the job's start hangs on
 * the PAPPL job as its data, and the later calls find it there until the job's end frees it. The
 * calls come in order: start job, then start, lines and end for each page, then end job. After a
 * failure the later page and line calls return false. Raw PCL jobs bypass this and are copied in
 * blocks.
 */
#include "raster_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "device_stream.h"
#include "document_job.h"
#include "pcl/colour_palette.h"
#include "pcl/row_scaling.h"
#include "pixmap.h"
#include "print_job_settings.h"
#include "printer_lock.h"
#include "tesarn/exit_request.h"
#include "tesarn/memory.h"
#include "tesarn/stop_request.h"

namespace ppm2pcl::printer_app {

namespace {

constexpr std::uint8_t white = 0xFF;

// The page that arrives row by row.
struct ReceivedPage {
  int cols = 0;
  int rows = 0;
  bool grey = false;  // one byte a pixel
  bool records = false;
  tesarn::pixel_array pixels;
  // Rows 0 to next_row - 1 are stored; it only grows, so a row is never written twice.
  int next_row = 0;
  tesarn::byte_row row;  // a grey or white row as red, green and blue for each pixel
  std::optional<ColourCount> colours;
  tesarn::byte_row colour_row;
};

// What the driver keeps of a job between PAPPL's calls.
struct RasterJob {
  PrinterTurn printer;  // held from the job's first byte to its last
  JobSettings settings;
  std::FILE* stream = nullptr;
  std::unique_ptr<DocumentJob> document;
  SampleScale scale{255};
  std::unique_ptr<ReceivedPage> page;
  bool monochrome = false;
  bool client_raster = false;  // PWG or Apple raster from a client, not PAPPL's image filters
  int page_number = 0;         // pages received
  int last_page_reported = 0;
  bool failed = false;
};

// PAPPL counts an impression for each page it hands to the driver; the driver adds the rest: the
// further copies, whether it repeats the pages or the printer does.
JobReports raster_job_reports(pappl_job_t* job, RasterJob& state) {
  // On a page's first report one copy is taken off, because PAPPL counts that one: 3 copies report
  // 2, and 1 copy reports nothing. A page above page_number, or a second report of the same page,
  // keeps its full count. The lambda refers to `state`, so the document must not outlive it.
  JobReports reports = job_reports(job);
  reports.page_written = [job, &state](int page, int copies) {
    if (page > state.last_page_reported) {
      state.last_page_reported = page;
      if (page <= state.page_number) {
        --copies;
      }
    }
    if (copies > 0) {
      papplJobSetImpressionsCompleted(job, copies);
    }
  };
  return reports;
}

RasterJob* state_of(pappl_job_t* job) {
  return static_cast<RasterJob*>(papplJobGetData(job));
}

// The cause goes through "%s" because it can hold a job name with percent signs. `failed` makes
// later page and line calls return false and keeps end_raster_job from calling finish() on a
// document closed here.
void fail_job(pappl_job_t* job, RasterJob& state, const std::string& cause) {
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", cause.c_str());
  papplJobSetMessage(job, "%s", cause.c_str());
  state.failed = true;
  if (state.document) {
    state.document->close_failed();
  }
}

// Adds `bytes` (3 × cols bytes) as the next row of the page. A row held in records is compared
// with the record of the row above, so that the line PAPPL hands over needs no copy of its own.
void add_row(ReceivedPage& page, const std::uint8_t* bytes) {
  const std::size_t row_bytes = row_byte_count(page.cols);
  const auto index = static_cast<std::size_t>(page.next_row);
  if (page.records) {
    page.pixels.add_record_row(bytes, nullptr);
  } else if (row_bytes != 0) {
    std::memcpy(static_cast<std::uint8_t*>(page.pixels.data()) + index * row_bytes, bytes,
                row_bytes);
  }
  // Counting is given the stored page and the row's index, so it must follow the storing and come
  // before next_row moves on.
  page.colours->add_image_row(page.pixels, index);
  ++page.next_row;
}

// Fills up to but not including `until`: with next_row 3 and until 5, rows 3 and 4. It overwrites
// page.row even when no row is missing, so a caller must fill that buffer afterwards.
void add_white_rows(ReceivedPage& page, int until) {
  std::memset(page.row.get(), white, row_byte_count(page.cols));
  while (page.next_row < until) {
    add_row(page, page.row.get());
  }
}

}  // namespace

std::optional<std::string> raster_page_problem(const cups_page_header2_t& header) {
  const unsigned bits = header.cupsBitsPerPixel;
  if (bits != 8 && bits != 24) {
    return "raster pages of " + std::to_string(bits) +
           " bits a pixel cannot be printed: only sGray and sRGB of 8 bits a colour";
  }
  if (header.cupsWidth == 0 || header.cupsHeight == 0) {
    return "a raster page of " + std::string(header.cupsWidth == 0 ? "width " : "height ") + "0";
  }
  if (header.cupsWidth > most_raster_side || header.cupsHeight > most_raster_side) {
    return "a raster page of " + std::to_string(header.cupsWidth) + " by " +
           std::to_string(header.cupsHeight) +
           " pixels is larger than the printer takes (at most " + std::to_string(most_raster_side) +
           " pixels a side)";
  }
  // Widths are at most 20400 here, so the product cannot overflow. An sRGB width of 100 needs
  // exactly 300 bytes; a padded line of 304 is refused, since add_row copies tightly packed rows.
  if (header.cupsBytesPerLine != header.cupsWidth * (bits / 8)) {
    return "a raster page of width " + std::to_string(header.cupsWidth) + " cannot have " +
           std::to_string(header.cupsBytesPerLine) + " bytes a line";
  }
  return std::nullopt;
}

bool job_cancelled(void* job) {
  return papplJobIsCanceled(static_cast<pappl_job_t*>(job));
}

bool start_raster_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  // PAPPL's JPEG and PNG filters repeat the page for the copies themselves; for raster from a
  // client, the driver makes them.
  const std::string_view format = papplJobGetFormat(job) != nullptr ? papplJobGetFormat(job) : "";
  const bool copies_made_here = format != "image/jpeg" && format != "image/png";
  auto state = std::make_unique<RasterJob>();
  state->printer = PrinterTurn(job);
  if (state->printer.repeated()) {
    // The job printed before: every later call does nothing.
    papplJobSetData(job, state.release());
    return true;
  }
  state->client_raster = format == "image/pwg-raster" || format == "image/urf";
  state->settings = print_job_settings(job, *options, copies_made_here);
  state->monochrome = options->print_color_mode == PAPPL_COLOR_MODE_MONOCHROME;
  state->stream = open_device_stream(device);
  if (state->stream == nullptr) {
    papplJobSetMessage(job, "%s", printer_write_failure(std::strerror(errno)).c_str());
    return false;
  }
  state->document = std::make_unique<DocumentJob>(state->settings, state->stream, stderr,
                                                  raster_job_reports(job, *state));
  papplJobSetData(job, state.release());
  return true;
}

bool start_raster_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
  RasterJob* state = state_of(job);
  if (state != nullptr && state->printer.repeated()) {
    return true;
  }
  if (state == nullptr || state->failed) {
    return false;
  }
  const cups_page_header2_t& header = options->header;
  state->page = std::make_unique<ReceivedPage>();
  ReceivedPage& page = *state->page;
  page.cols = static_cast<int>(header.cupsWidth);
  page.rows = static_cast<int>(header.cupsHeight);
  page.grey = header.cupsBitsPerPixel == 8;
  if (const std::optional<std::string> problem = raster_page_problem(header)) {
    fail_job(job, *state,
             job_name(job) + ": page " + std::to_string(state->page_number + 1) + ": " + *problem);
    return false;
  }
  // Every page has the resolution of its own header.
  if (header.HWResolution[0] > 0) {
    // A header that gives 0 leaves the value as it was, the job's own or an earlier page's.
    state->settings.resolution = static_cast<int>(header.HWResolution[0]);
  }
  try {
    page.records = page.cols >= tesarn::pixel_array::least_columns_for_records;
    const auto form = page.records ? tesarn::pixel_array::layout::narrow_records
                                   : tesarn::pixel_array::layout::narrow;
    const std::size_t row_bytes = row_byte_count(page.cols);
    const std::optional<std::size_t> bytes =
        tesarn::pixel_array::storage_bytes(static_cast<std::size_t>(page.rows), row_bytes, form);
    std::optional<tesarn::mapped_block> block =
        bytes ? tesarn::mapped_block::map(*bytes) : std::nullopt;
    if (!block) {
      fail_job(job, *state,
               "out of memory for a page of " + std::to_string(page.cols) + " by " +
                   std::to_string(page.rows) + " pixels");
      return false;
    }
    page.pixels = tesarn::pixel_array(std::move(*block), row_bytes, form);
    if (page.records) {
      page.pixels.reserve_record_rows(static_cast<std::size_t>(page.rows));
    }
    page.row = tesarn::pm_allocrow(row_bytes, 1);
    page.colour_row = tesarn::pm_allocrow(row_bytes, 1);
    // ColourCount gets a bare pointer; colour_row keeps the buffer, so it must be allocated first
    // and stay with the page.
    page.colours.emplace(state->scale, page.cols, page.colour_row.get());
  } catch (const tesarn::exit_request& failure) {
    fail_job(job, *state, conversion_failure(failure));
    return false;
  } catch (const std::bad_alloc&) {
    fail_job(job, *state, "out of memory");
    return false;
  }
  return true;
}

bool write_raster_line(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned y,
                       const unsigned char* line) {
  RasterJob* state = state_of(job);
  if (state != nullptr && state->printer.repeated()) {
    return true;
  }
  if (state == nullptr || state->failed || papplJobIsCanceled(job)) {
    return false;
  }
  if (!state->page) {
    return false;
  }
  ReceivedPage& page = *state->page;
  // Rows past the page's end, or above one already stored, are dropped without failing the job.
  if (static_cast<int>(y) >= page.rows || static_cast<int>(y) < page.next_row) {
    return true;
  }
  // Skipped rows are white: after row 4, a line for y = 7 first adds 5 and 6. This must come
  // before the row is filled below, as it uses the same buffer.
  add_white_rows(page, static_cast<int>(y));
  std::uint8_t* row = page.row.get();
  const auto cols = static_cast<std::size_t>(page.cols);
  if (page.grey) {
    for (std::size_t col = 0; col < cols; ++col) {
      row[3 * col] = row[3 * col + 1] = row[3 * col + 2] = line[col];
    }
  } else if (state->monochrome) {
    // The luma of sRGB, as the printer would see it in grey.
    for (std::size_t col = 0; col < cols; ++col) {
      // The weights add up to 1000 and the 500 rounds to the nearest: pure red gives (299 × 255 +
      // 500) / 1000 = 76, and white stays 255, so the result always fits a byte.
      const unsigned grey =
          (299u * line[3 * col] + 587u * line[3 * col + 1] + 114u * line[3 * col + 2] + 500) / 1000;
      row[3 * col] = row[3 * col + 1] = row[3 * col + 2] = static_cast<std::uint8_t>(grey);
    }
  } else {
    // An sRGB line is already the row's bytes.
    add_row(page, line);
    return true;
  }
  add_row(page, row);
  return true;
}

bool end_raster_page(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
  RasterJob* state = state_of(job);
  if (state != nullptr && state->printer.repeated()) {
    return true;
  }
  if (state == nullptr || state->failed) {
    return false;
  }
  const tesarn::stop_check cancel(job_cancelled, job);
  if (!state->page) {
    return false;
  }
  ReceivedPage& page = *state->page;
  // PAPPL ends a page of a client's raster stream that ends early as if it were whole; its
  // rows that never came would print white.
  if (state->client_raster && page.next_row < page.rows && !papplJobIsCanceled(job)) {
    fail_job(job, *state,
             job_name(job) + ": the document ends inside page " +
                 std::to_string(state->page_number + 1) + " (" + std::to_string(page.next_row) +
                 " of its " + std::to_string(page.rows) + " rows came)");
    return false;
  }
  try {
    // Rows that never came are white.
    add_white_rows(page, page.rows);
    Pixmap image;
    image.cols = page.cols;
    image.rows = page.rows;
    image.maxval = 255;
    image.pixels = std::move(page.pixels);
    const std::optional<ColourPalette> palette = page.colours->palette();
    // page_number goes up before add_page runs, so a report made during the call finds this page
    // among those received.
    state->document->add_page(image, palette, {job_name(job), ++state->page_number});
  } catch (const tesarn::exit_request& failure) {
    // A cancelled job can end in the same exception as a failed conversion; pm_stop_requested
    // tells them apart.
    fail_job(job, *state, tesarn::pm_stop_requested() ? "cancelled" : conversion_failure(failure));
    return false;
  } catch (const std::bad_alloc&) {
    fail_job(job, *state, "out of memory");
    return false;
  }
  state->page.reset();
  return true;
}

bool end_raster_job(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  // Takes ownership back, so every return below frees the state; the job's pointer is cleared so
  // that nothing finds it afterwards.
  std::unique_ptr<RasterJob> state(state_of(job));
  papplJobSetData(job, nullptr);
  if (state == nullptr) {
    return false;
  }
  // A repeated job opened no stream, so it must leave before the fclose below.
  if (state->printer.repeated()) {
    return true;
  }
  bool done = !state->failed;
  if (done) {
    const tesarn::stop_check cancel(job_cancelled, job);
    try {
      if (papplJobIsCanceled(job)) {
        state->document->close_failed();
      } else {
        state->document->finish();
      }
    } catch (const tesarn::exit_request& failure) {
      fail_job(job, *state, conversion_failure(failure));
      done = false;
    } catch (const std::bad_alloc&) {
      fail_job(job, *state, "out of memory");
      done = false;
    }
  }
  // The order matters: the document writes to the stream and its reports refer to the state, so it
  // goes first, then the stream, then the state on return.
  state->document.reset();
  std::fclose(state->stream);
  return done;
}

bool print_native_file(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
  const PrinterTurn printer(job);
  if (printer.repeated()) {
    return true;
  }
  const char* document = papplJobGetFilename(job);
  if (document == nullptr) {
    papplJobSetMessage(job, "%s: the job's document is missing", job_name(job).c_str());
    return false;
  }
  const int file = open(document, O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    papplJobSetMessage(job, "cannot open the job's file: %s", std::strerror(errno));
    return false;
  }
  char buffer[1 << 16];
  bool written = true;
  for (ssize_t got; written && (got = read(file, buffer, sizeof buffer)) > 0;) {
    // Cancelling is looked at before each block of up to 65536 bytes: a file of 150000 goes as
    // 65536, 65536 and 18928. A short write counts as a failure and ends the loop.
    written = !papplJobIsCanceled(job) &&
              papplDeviceWrite(device, buffer, static_cast<std::size_t>(got)) == got;
  }
  close(file);
  papplDeviceFlush(device);
  if (written) {
    // The bytes are not parsed for pages, so the whole file counts as one impression.
    papplJobSetImpressionsCompleted(job, 1);
  }
  return written;
}

}  // namespace ppm2pcl::printer_app
