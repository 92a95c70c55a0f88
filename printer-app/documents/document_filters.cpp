#include "documents/document_filters.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "documents/document_passwords.h"
#include "documents/page_overrides.h"
#include "documents/spool_folder.h"
#include "drivers/device_stream.h"
#include "drivers/panel_message.h"
#include "drivers/print_job_settings.h"
#include "drivers/printer_papers.h"
#include "drivers/printer_turn.h"
#include "drivers/raster_pages.h"
#include "pcl/job_output.h"
#include "pcl/paper_handling.h"
#include "pcl/pjl_job.h"
#include "render/document_render.h"
#include "render/ghostscript_secret.h"
#include "tesarn/exit_request.h"
#include "tesarn/input.h"
#include "tesarn/stop_request.h"

namespace ppm2pcl::printer_app {

namespace {

// PAPPL's print options of a document whose page count nobody knows before it is rendered.
constexpr unsigned unknown_page_count = 99999;

// Hundredths of a millimetre in points (1/72 inch), to the nearest.
int points(int hundredths_of_mm) {
  return static_cast<int>(std::lround(hundredths_of_mm * 72.0 / 2540.0));
}

// The stream of the job's bytes to `device`, opened once the panel's message is cleared;
// nullptr, with `failure` set, where the printer cannot take it.
std::FILE* open_job_stream(pappl_job_t* job, pappl_device_t* device,
                           std::optional<std::string>* failure) {
  std::FILE* stream = clear_panel_message(job, device) ? open_device_stream(device) : nullptr;
  if (stream == nullptr) {
    *failure = printer_write_failure(std::strerror(errno));
  }
  return stream;
}

// Converts the pages of `pages` (streams of portable maps that take the pages by turns, or one
// stream) into a job on `stream`. Returns what went wrong, or nothing; `output_failed` tells
// whether it was the printer that failed.
std::optional<std::string> convert_onto(pappl_job_t* job, const JobSettings& settings,
                                        std::vector<tesarn::input_stream> pages, std::FILE* stream,
                                        bool* output_failed) {
  *output_failed = false;
  const std::string name = pages.front().name();
  std::optional<std::string> failure;
  try {
    const tesarn::stop_check cancel(job_cancelled, job);
    convert_document(settings, pages, stream, stderr, job_reports(job));
  } catch (const OutputFailure& output) {
    failure = printer_write_failure(output.cause());
    *output_failed = true;
  } catch (const tesarn::exit_request& request) {
    failure = conversion_failure(request);
  } catch (const std::bad_alloc&) {
    failure = name + ": out of memory";
  }
  return failure;
}

// The same, into the job on `device`.
std::optional<std::string> convert_pages(pappl_job_t* job, const JobSettings& settings,
                                         std::vector<tesarn::input_stream> pages,
                                         pappl_device_t* device, bool* output_failed) {
  std::optional<std::string> failure;
  std::FILE* stream = open_job_stream(job, device, &failure);
  if (stream == nullptr) {
    *output_failed = true;
    return failure;
  }
  failure = convert_onto(job, settings, std::move(pages), stream, output_failed);
  std::fclose(stream);
  return failure;
}

// The pages of one file, as convert_pages takes them.
std::vector<tesarn::input_stream> single_stream(std::FILE* file, const std::string& name) {
  std::vector<tesarn::input_stream> streams;
  streams.emplace_back(file, name, true);
  return streams;
}

void report_failure(pappl_job_t* job, const std::string& cause) {
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", cause.c_str());
  papplJobSetMessage(job, "%s", cause.c_str());
}

// Ghostscript's rendering intent for the job's print-rendering-intent; -1 for "auto" and for
// none, where Ghostscript keeps its own (relative colorimetric).
int rendering_intent(pappl_job_t* job) {
  ipp_attribute_t* attribute = papplJobGetAttribute(job, "print-rendering-intent");
  const char* keyword = attribute != nullptr ? ippGetString(attribute, 0, nullptr) : nullptr;
  const std::string_view intent = keyword != nullptr ? keyword : "";
  for (std::size_t index = 0; index < std::size(rendering_intents); ++index) {
    if (intent == rendering_intents[index]) {
      return static_cast<int>(index);
    }
  }
  return -1;
}

// The job's document file and PAPPL's print options for it; nullptr, with the job's message
// set, where PAPPL has either of them missing.
pappl_pr_options_t* document_options(pappl_job_t* job, const char** document) {
  *document = papplJobGetFilename(job);
  pappl_pr_options_t* options =
      *document != nullptr ? papplJobCreatePrintOptions(job, unknown_page_count, true) : nullptr;
  if (options == nullptr) {
    report_failure(job, job_name(job) + ": " + missing_document);
  }
  return options;
}

}  // namespace

const char* document_format(const unsigned char* header, std::size_t size, void*) {
  if (size >= 3 && header[0] == 'P' && header[1] >= '1' && header[1] <= '6' &&
      std::strchr(" \t\r\n#", header[2]) != nullptr) {
    return portable_map_format;
  }
  const std::string_view start(reinterpret_cast<const char*>(header), size);
  if (start.starts_with("\x1b%-12345X") || start.starts_with("\x1b"
                                                             "E")) {
    return "application/vnd.hp-pcl";
  }
  return nullptr;
}

// What a render of the document, converted onto the job's stream, ended with.
struct RenderedPages {
  std::optional<std::string> failure;  // the job's message, where it failed
  bool output_failed = false;
  bool no_page = false;  // Ghostscript rendered none of the pages asked for, and failed in nothing
};

// Renders `request` and converts its pages with `settings` onto `*stream`, which it opens on
// `device` once the render has started, where it is not open yet, and begins with `opening`.
RenderedPages render_onto(pappl_job_t* job, pappl_device_t* device, const JobSettings& settings,
                          const RenderRequest& request, std::FILE** stream,
                          const std::string& opening = "") {
  RenderedPages result;
  std::atomic<EncryptionNews> encryption = EncryptionNews::none;
  std::string problem;
  std::optional<DocumentRender> render = DocumentRender::start(
      request,
      [job, &encryption](const std::string& line) {
        if (const EncryptionNews news = encryption_news(line); news != EncryptionNews::none) {
          encryption = news;
        }
        papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "gs: %s", line.c_str());
      },
      &problem);
  if (!render) {
    result.failure = problem;
    return result;
  }
  if (*stream == nullptr) {
    *stream = open_job_stream(job, device, &result.failure);
    if (*stream != nullptr &&
        std::fwrite(opening.data(), 1, opening.size(), *stream) != opening.size()) {
      result.failure = printer_write_failure(std::strerror(errno));
    }
    if (*stream == nullptr || result.failure) {
      result.output_failed = true;
      render->finish();
      return result;
    }
  }
  const int before = papplJobGetImpressionsCompleted(job);
  const std::optional<std::string> failure =
      convert_onto(job, settings, render->pages(job_name(job)), *stream, &result.output_failed);
  const std::optional<std::string> render_failure = render->finish();
  if (result.output_failed) {
    // What Ghostscript did once its pages could no longer go out is beside the point.
    result.failure = failure;
    return result;
  }
  if (!render_failure && !failure) {
    return result;
  }
  const int rendered = papplJobGetImpressionsCompleted(job) - before;
  const int pages = papplJobGetImpressionsCompleted(job);
  std::string cause;
  if (rendered == 0 && encryption != EncryptionNews::none) {
    cause = encryption == EncryptionNews::password_needed ? password_needed_cause
                                                          : password_wrong_cause;
  } else if (rendered == 0 && !render_failure && !request.page_list.empty()) {
    cause = "no page of the document is among the pages asked for (" + request.page_list + ")";
    result.no_page = true;
  } else if (rendered == 0) {
    cause = "Ghostscript rendered no page: the document is empty or damaged";
    if (render_failure) {
      cause += " (" + *render_failure + ")";
    }
  } else if (render_failure) {
    cause = *render_failure + " after " + std::to_string(pages) + " pages";
  } else {
    cause = *failure;
  }
  if (failure) {
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "%s", failure->c_str());
  }
  if (!failure || cause != *failure) {
    cause = job_name(job) + ": " + cause;
  }
  result.failure = cause;
  return result;
}

// Prints a document with page overrides run by run (page_overrides.h): each run rendered on its
// own paper and written as a PCL job of its own, which starts a new sheet with its own tray,
// kind of paper and sides, all of them in the one PJL job; the whole document again for each
// further copy. Returns what went wrong, or nothing.
std::optional<std::string> print_page_runs(pappl_job_t* job, pappl_device_t* device,
                                           JobSettings settings, const RenderRequest& request,
                                           const std::vector<PageRun>& runs) {
  const std::optional<std::string> pjl_name = settings.job_name;
  // Each PCL XL run enters PCL XL itself; PCL 5 runs go on in the PCL that the opening enters.
  const std::string opening = !pjl_name        ? ""
                              : settings.pclxl ? pjl_job_start(*pjl_name, settings.resolution)
                                               : pjl_job_opening(*pjl_name, settings.resolution);
  const int copies = settings.document_copies;
  settings.job_name.reset();
  settings.document_copies = 1;
  std::FILE* stream = nullptr;
  std::optional<std::string> failure;
  bool output_failed = false;
  for (int copy = 0; copy < copies && !failure && !papplJobIsCanceled(job); ++copy) {
    const int before = papplJobGetImpressionsCompleted(job);
    for (const PageRun& run : runs) {
      if (papplJobIsCanceled(job)) {
        break;
      }
      JobSettings run_settings = settings;
      run_settings.paper = paper_of_media(run.media.size_name);
      run_settings.paper_source = paper_source_code(run.media.source);
      // A run names its kind of paper where the job did.
      run_settings.media_type = media_type_to_send(run.media.type, settings.media_type != nullptr);
      run_settings.duplex = duplex_of(run.sides);
      RenderRequest run_request = request;
      run_request.sheet = {points(run.media.size_width), points(run.media.size_length)};
      // The last run's pages up to a last page of their own: Ghostscript (10.0) renders an
      // open list ("4-") that starts past a PDF's last page as one blank page, which would go
      // out as a sheet, where it renders nothing of a closed one.
      run_request.page_list =
          std::to_string(run.first) + "-" +
          std::to_string(run.last > 0 ? run.last : static_cast<int>(unknown_page_count));
      const RenderedPages printed =
          render_onto(job, device, run_settings, run_request, &stream, opening);
      if (printed.no_page && papplJobGetImpressionsCompleted(job) > before) {
        break;  // the document ends before this run
      }
      if (printed.failure) {
        failure = printed.failure;
        output_failed = printed.output_failed;
        break;
      }
    }
  }
  if (stream != nullptr) {
    // A printer that took no byte more takes no closing either.
    const std::string closing = pjl_name && !output_failed ? pjl_job_closing(*pjl_name) : "";
    const bool closed = std::fwrite(closing.data(), 1, closing.size(), stream) == closing.size();
    if (std::fclose(stream) != 0 || !closed) {
      if (!failure) {
        failure = printer_write_failure(std::strerror(errno));
      }
    }
  }
  return failure;
}

bool print_rendered_document(pappl_job_t* job, pappl_device_t* device, void*) {
  const PrinterTurn printer(job);
  if (printer.prints_nothing()) {
    return true;
  }
  const char* document = nullptr;
  pappl_pr_options_t* options = document_options(job, &document);
  if (options == nullptr) {
    return false;
  }
  const JobSettings settings = print_job_settings(job, *options, true);
  RenderRequest request;
  request.document = document;
  request.sheet = {points(options->media.size_width), points(options->media.size_length)};
  request.resolution = settings.resolution;
  request.grey = options->print_color_mode == PAPPL_COLOR_MODE_MONOCHROME;
  // A monochrome printer's pages come from Ghostscript in black and white, halftoned by it.
  request.one_bit = settings.mono;
  request.rendering_intent = rendering_intent(job);
  if (options->first_page > 1 ||
      (options->last_page > 0 && options->last_page < unknown_page_count)) {
    request.page_list = std::to_string(options->first_page > 0 ? options->first_page : 1) + "-";
    if (options->last_page > 0 && options->last_page < unknown_page_count) {
      request.page_list += std::to_string(options->last_page);
    }
  }
  std::string problem;
  const std::optional<std::vector<PageRun>> runs = page_runs(
      job, options->media, options->sides, options->first_page > 0 ? options->first_page : 1,
      options->last_page > 0 && options->last_page < unknown_page_count ? options->last_page : 0,
      &problem);
  papplJobDeletePrintOptions(options);
  if (!runs) {
    report_failure(job, job_name(job) + ": " + problem);
    return false;
  }
  // Ghostscript's temporary files go into a folder of the job's own, gone with the job: a
  // document can touch nothing of the server's.
  const JobFolder folder(papplJobGetID(job));
  if (folder.path().empty()) {
    report_failure(job, "cannot make a folder for the job in the spool");
    return false;
  }
  request.temporary_folder = folder.path();
  // An encrypted PDF's password, where the client sent one, goes to Ghostscript in a file of
  // the job's folder; the server forgets it once the job has printed.
  const int printer_id = papplPrinterGetID(papplJobGetPrinter(job));
  const struct ForgetPassword {
    int printer, job;
    ~ForgetPassword() { forget_job_password(printer, job); }
  } forget{printer_id, papplJobGetID(job)};
  if (std::optional<std::string> password = job_password(printer_id, papplJobGetID(job))) {
    std::optional<std::string> file = write_password_arguments(folder.path(), *password, &problem);
    explicit_bzero(password->data(), password->size());
    if (!file) {
      report_failure(job, problem);
      return false;
    }
    request.arguments_file = *file;
  }

  std::optional<std::string> overridden;
  if (!runs->empty()) {
    overridden = print_page_runs(job, device, settings, request, *runs);
  } else {
    std::FILE* stream = nullptr;
    const RenderedPages printed = render_onto(job, device, settings, request, &stream);
    if (stream != nullptr) {
      std::fclose(stream);
    }
    overridden = printed.failure;
  }
  if (papplJobIsCanceled(job)) {
    return false;
  }
  if (overridden) {
    report_failure(job, *overridden);
    return false;
  }
  return true;
}

bool print_portable_map(pappl_job_t* job, pappl_device_t* device, void*) {
  const PrinterTurn printer(job);
  if (printer.prints_nothing()) {
    return true;
  }
  const char* document = nullptr;
  pappl_pr_options_t* options = document_options(job, &document);
  if (options == nullptr) {
    return false;
  }
  JobSettings settings = print_job_settings(job, *options, true);
  // print-scaling sizes an image as the CUPS filter sizes it: "auto" and "auto-fit" fit one
  // larger than the sheet less 1/4 inch a side that is not a full-page render, "fit" and "fill"
  // every one, "none" none.
  const pappl_scaling_t scaling = options->print_scaling;
  const bool fit_all = scaling == PAPPL_SCALING_FIT || scaling == PAPPL_SCALING_FILL;
  settings.fit = scaling != PAPPL_SCALING_NONE;
  settings.fit_larger_only = !fit_all;
  papplJobDeletePrintOptions(options);
  std::FILE* file = std::fopen(document, "rb");
  if (file == nullptr) {
    report_failure(job, std::string("cannot open the job's file: ") + std::strerror(errno));
    return false;
  }
  bool output_failed = false;
  const std::optional<std::string> failure =
      convert_pages(job, settings, single_stream(file, job_name(job)), device, &output_failed);
  if (failure) {
    report_failure(job, papplJobIsCanceled(job) ? "cancelled" : *failure);
    return false;
  }
  return true;
}

}  // namespace ppm2pcl::printer_app
