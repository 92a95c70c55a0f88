/*
 * Carries a job from PAPPL's raster callbacks to the printer's device stream, with a RasterJob on
 * the heap that passes from call to call as the job's data. The job start takes the printer's
 * turn, opens the stream and makes the DocumentJob; a page start makes a ReceivedPage, the lines
 * fill it, and the page end hands the finished image to the document. The job end takes the state
 * back, finishes or abandons the document and closes the stream. A failure sets a flag that makes
 * the later calls return false. Raw PCL takes a separate path, within one call and with no such
 * state.
 */
#include "drivers/raster_pages.h"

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

#include "document_job.h"
#include "drivers/client_black_pages.h"
#include "drivers/device_stream.h"
#include "drivers/panel_message.h"
#include "drivers/pjl_screen.h"
#include "drivers/print_job_settings.h"
#include "drivers/printer_turn.h"
#include "drivers/raw_pcl.h"
#include "drivers/received_page.h"
#include "pcl/colour_palette.h"
#include "pcl/row_scaling.h"
#include "pixmap.h"
#include "tesarn/exit_request.h"
#include "tesarn/memory.h"
#include "tesarn/stop_request.h"

namespace ppm2pcl::printer_app {

namespace {

// What the driver keeps of a job between PAPPL's calls.
struct RasterJob {
  // Declared first and so destroyed last: when the state goes, the document is gone before another
  // job can take the printer.
  PrinterTurn printer;  // held from the job's first byte to its last
  JobSettings settings;
  std::FILE* stream = nullptr;
  std::unique_ptr<DocumentJob> document;
  std::unique_ptr<ReceivedPage> page;
  bool monochrome = false;
  bool client_raster = false;  // PWG or Apple raster from a client, not PAPPL's image filters
  // Raised only as a page is handed to the document, so a page still being received has the number
  // page_number + 1.
  int page_number = 0;         // pages received
  int last_page_reported = 0;
  bool failed = false;
};

// PAPPL counts an impression for each page it hands to the driver; the driver adds the rest: the
// further copies, whether it repeats the pages or the printer does.
JobReports raster_job_reports(pappl_job_t* job, RasterJob& state) {
  // The first report of a page leaves out the copy that PAPPL has counted, and later reports of it
  // count in full. With page 2 received, a first report of 3 copies adds 2 impressions, and a
  // second report of 1 copy adds 1.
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

// Null once end_raster_job has cleared the data, so the callers test it before use.
RasterJob* state_of(pappl_job_t* job) {
  return static_cast<RasterJob*>(papplJobGetData(job));
}

// Closes the document as failed but frees nothing: the stream and the state stay until
// end_raster_job. The cause goes through "%s", so a percent sign in it is not read as a format.
void fail_job(pappl_job_t* job, RasterJob& state, const std::string& cause) {
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", cause.c_str());
  papplJobSetMessage(job, "%s", cause.c_str());
  state.failed = true;
  if (state.document) {
    state.document->close_failed();
  }
}

}  // namespace

bool job_cancelled(void* job) {
  return papplJobIsCanceled(static_cast<pappl_job_t*>(job));
}

bool start_raster_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  // PAPPL's JPEG and PNG filters repeat the page for the copies themselves; for raster from a
  // client, the driver makes them.
  const std::string_view format = papplJobGetFormat(job) != nullptr ? papplJobGetFormat(job) : "";
  // For 3 copies of a PWG document this is true and the driver makes them; for a JPEG it is false,
  // or the filter's 3 pages would each be printed 3 times.
  const bool copies_made_here = format != "image/jpeg" && format != "image/png";
  auto state = std::make_unique<RasterJob>();
  // The turn comes before clear_panel_message and open_device_stream, since both use the device
  // that another job may still be writing to.
  state->printer = PrinterTurn(job);
  // The state is stored even for such a job: without it, the later calls would return false
  // instead of quietly doing nothing.
  if (state->printer.prints_nothing()) {
    // The job printed before: every later call does nothing.
    papplJobSetData(job, state.release());
    return true;
  }
  state->client_raster = format == "image/pwg-raster" || format == "image/urf";
  state->settings = print_job_settings(job, *options, copies_made_here);
  state->monochrome = options->print_color_mode == PAPPL_COLOR_MODE_MONOCHROME;
  state->stream = clear_panel_message(job, device) ? open_device_stream(device) : nullptr;
  if (state->stream == nullptr) {
    papplJobSetMessage(job, "%s", printer_write_failure(std::strerror(errno)).c_str());
    return false;
  }
  // The reports keep a reference to *state. It stays valid through release() below, which gives up
  // ownership without moving the object.
  state->document = std::make_unique<DocumentJob>(state->settings, state->stream, stderr,
                                                  raster_job_reports(job, *state));
  papplJobSetData(job, state.release());
  return true;
}

bool start_raster_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
  RasterJob* state = state_of(job);
  if (state != nullptr && state->printer.prints_nothing()) {
    return true;
  }
  if (state == nullptr || state->failed) {
    return false;
  }
  // A client's black_1 page comes under the job's header (client_black_pages.h).
  const std::optional<cups_page_header2_t> black_page = client_black_page(options->header);
  const cups_page_header2_t& header = black_page ? *black_page : options->header;
  if (black_page && black_page->cupsHeight < client_page_height()) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                "Page %d: PAPPL hands over %u of the page's %u rows; the rest is left white.",
                state->page_number + 1, black_page->cupsHeight, client_page_height());
  }
  // This must pass before ReceivedPage::start, which takes the header's sizes without checking
  // them.
  if (const std::optional<std::string> problem = raster_page_problem(header)) {
    fail_job(job, *state,
             job_name(job) + ": page " + std::to_string(state->page_number + 1) + ": " + *problem);
    return false;
  }
  // Every page has the resolution of its own header.
  if (header.HWResolution[0] > 0) {
    // A header with a resolution of 0 leaves the value from the job's settings or an earlier page.
    state->settings.resolution = static_cast<int>(header.HWResolution[0]);
  }
  try {
    std::string problem;
    // The two headers can differ for a black_1 page: the first gives the page's shape, while the
    // job's own header tells how many bytes a line has as PAPPL passes it.
    state->page =
        ReceivedPage::start(header, state->monochrome, options->header.cupsBytesPerLine, &problem);
    if (!state->page) {
      fail_job(job, *state, job_name(job) + ": " + problem);
      return false;
    }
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
  if (state != nullptr && state->printer.prints_nothing()) {
    return true;
  }
  // The cancel is looked up at each line, so a cancelled job's lines are refused in the middle of
  // a page.
  if (state == nullptr || state->failed || papplJobIsCanceled(job)) {
    return false;
  }
  if (!state->page) {
    return false;
  }
  state->page->add_line(y, line);
  return true;
}

bool end_raster_page(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
  RasterJob* state = state_of(job);
  if (state != nullptr && state->printer.prints_nothing()) {
    return true;
  }
  if (state == nullptr || state->failed) {
    return false;
  }
  // Declared outside the try block, so that it is still in place when the handler asks whether the
  // exit came from a cancel.
  const tesarn::stop_check cancel(job_cancelled, job);
  if (!state->page) {
    return false;
  }
  ReceivedPage& page = *state->page;
  // PAPPL ends a page of a client's raster stream that ends early as if it were whole; its
  // rows that never came would print white.
  if (state->client_raster && page.rows_received() < page.rows() && !papplJobIsCanceled(job)) {
    fail_job(job, *state,
             job_name(job) + ": the document ends inside page " +
                 std::to_string(state->page_number + 1) + " (" +
                 std::to_string(page.rows_received()) + " of its " + std::to_string(page.rows()) +
                 " rows came)");
    return false;
  }
  try {
    std::optional<ColourPalette> palette;
    const Pixmap image = page.finish(&palette);
    // The count goes up before add_page runs, so a report made during the call finds the page
    // among those received and leaves out PAPPL's own copy.
    state->document->add_page(image, palette, {job_name(job), ++state->page_number});
  } catch (const tesarn::exit_request& failure) {
    fail_job(job, *state, tesarn::pm_stop_requested() ? "cancelled" : conversion_failure(failure));
    return false;
  } catch (const std::bad_alloc&) {
    fail_job(job, *state, "out of memory");
    return false;
  }
  // The pixels have moved out already. With no page held, a line that came before the next
  // start_raster_page would be refused.
  state->page.reset();
  return true;
}

bool end_raster_job(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  // Ownership comes back here, so whichever return is taken frees the state and gives up the turn.
  std::unique_ptr<RasterJob> state(state_of(job));
  papplJobSetData(job, nullptr);
  if (state == nullptr) {
    return false;
  }
  // Such a job has neither document nor stream, so it must leave before the fclose below.
  if (state->printer.prints_nothing()) {
    return true;
  }
  // For a job that failed earlier, fail_job has closed the document, and only the clean-up at the
  // end is left.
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
  // The document was given the stream, so it goes before the stream is closed. The turn ends later
  // still, as the state is freed on return.
  state->document.reset();
  std::fclose(state->stream);
  return done;
}

bool print_native_file(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
  // Held until the function returns, which is after the last write and flush.
  const PrinterTurn printer(job);
  if (printer.prints_nothing()) {
    return true;
  }
  const char* document = papplJobGetFilename(job);
  if (document == nullptr) {
    papplJobSetMessage(job, "%s: %s", job_name(job).c_str(), missing_document);
    return false;
  }
  if (!raw_pcl_allowed()) {
    papplJobSetMessage(job, "%s: %s", job_name(job).c_str(), raw_pcl_refusal);
    return false;
  }
  if (!clear_panel_message(job, device)) {
    papplJobSetMessage(job, "%s", printer_write_failure(std::strerror(EIO)).c_str());
    return false;
  }
  const int file = open(document, O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    papplJobSetMessage(job, "cannot open the job's file: %s", std::strerror(errno));
    return false;
  }
  char buffer[1 << 16];
  bool written = true;
  PjlScreen screen;
  std::string screened;
  // After a short write or a cancel, written stays false and later calls send nothing. The text is
  // cleared either way, so the next piece starts empty.
  const auto send = [&] {
    written = written && !papplJobIsCanceled(job) &&
              papplDeviceWrite(device, screened.data(), screened.size()) ==
                  static_cast<ssize_t>(screened.size());
    screened.clear();
  };
  for (ssize_t got; written && (got = read(file, buffer, sizeof buffer)) > 0;) {
    screen.feed(buffer, static_cast<std::size_t>(got), &screened);
    send();
  }
  close(file);
  // The screen can add bytes once it knows that the input has ended, so one more send follows the
  // loop.
  screen.finish(&screened);
  send();
  papplDeviceFlush(device);
  for (const std::string& command : screen.removed()) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                "The job's PJL command %s was removed: it reaches beyond the job.",
                command.c_str());
  }
  // The pages in the file are not counted here: a job of 10 pages also adds one impression.
  if (written) {
    papplJobSetImpressionsCompleted(job, 1);
  }
  return written;
}

}  // namespace ppm2pcl::printer_app
