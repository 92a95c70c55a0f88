#include "document_filters.h"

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
#include "device_stream.h"
#include "document_passwords.h"
#include "panel_message.h"
#include "pcl/job_output.h"
#include "print_job_settings.h"
#include "printer_lock.h"
#include "raster_pages.h"
#include "render/document_render.h"
#include "render/ghostscript_secret.h"
#include "spool_folder.h"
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

// Converts the pages of `pages` (streams of portable maps that take the pages by turns, or one
// stream) into the job on `device`. Returns what went wrong, or nothing; `output_failed` tells
// whether it was the printer that failed.
std::optional<std::string> convert_pages(pappl_job_t* job, const JobSettings& settings,
                                         std::vector<tesarn::input_stream> pages,
                                         pappl_device_t* device, bool* output_failed) {
  *output_failed = false;
  std::FILE* stream = clear_panel_message(job, device) ? open_device_stream(device) : nullptr;
  if (stream == nullptr) {
    *output_failed = true;
    return printer_write_failure(std::strerror(errno));
  }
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

bool print_rendered_document(pappl_job_t* job, pappl_device_t* device, void*) {
  const PrinterTurn printer(job);
  if (printer.repeated()) {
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
  papplJobDeletePrintOptions(options);
  // Ghostscript's temporary files go into a folder of the job's own, gone with the job: a
  // document can touch nothing of the server's.
  const JobFolder folder(papplJobGetID(job));
  if (folder.path().empty()) {
    report_failure(job, "cannot make a folder for the job in the spool");
    return false;
  }
  request.temporary_folder = folder.path();
  std::string problem;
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

  std::atomic<EncryptionNews> encryption = EncryptionNews::none;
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
    report_failure(job, problem);
    return false;
  }
  bool output_failed = false;
  const std::optional<std::string> failure =
      convert_pages(job, settings, render->pages(job_name(job)), device, &output_failed);
  const std::optional<std::string> render_failure = render->finish();
  if (papplJobIsCanceled(job)) {
    return false;
  }
  if (output_failed) {
    // What Ghostscript did once its pages could no longer go out is beside the point.
    report_failure(job, *failure);
    return false;
  }
  if (render_failure || failure) {
    const int pages = papplJobGetImpressionsCompleted(job);
    std::string cause;
    if (pages == 0 && encryption != EncryptionNews::none) {
      cause = encryption == EncryptionNews::password_needed ? password_needed_cause
                                                            : password_wrong_cause;
    } else if (pages == 0 && !render_failure && !request.page_list.empty()) {
      cause = "no page of the document is among the pages asked for (" + request.page_list + ")";
    } else if (pages == 0) {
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
    report_failure(job, cause);
    return false;
  }
  return true;
}

bool print_portable_map(pappl_job_t* job, pappl_device_t* device, void*) {
  const PrinterTurn printer(job);
  if (printer.repeated()) {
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
