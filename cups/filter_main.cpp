// ppm2pcl-cups: the CUPS filter of the ppm2pcl driver.
//
//   ppm2pcl-cups job-id user title copies options [file]
//
// Turns a PDF or PostScript document (rendered by Ghostscript) or a portable-map image into one
// PCL 5 Color job on standard output: every page compact and exact, corner on corner on the
// paper of the job, on one or both sides, in as many copies as asked, wrapped in a PJL job named
// by the title. It tells CUPS of every page once its bytes are out ("PAGE: n 1") and of every
// failure ("ERROR: ..."), and exits 0 only once the whole job has been written. A failure after
// the job's first byte, a cancel (SIGTERM) among them, still ends the job where the printer
// takes it as whole.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "pcl/job_output.h"
#include "print_options.h"
#include "render/document_render.h"
#include "status_line.h"
#include "tesarn/exit_request.h"
#include "tesarn/input.h"
#include "tesarn/stop_request.h"

namespace {

using namespace ppm2pcl;
using namespace ppm2pcl::cups;

constexpr const char* program_name = "ppm2pcl-cups";

// CUPS cancels a job by SIGTERM. The run stops at its next row or read, closes the job and
// stops Ghostscript on its way out.
extern "C" void cancel_job(int) {
  tesarn::pm_request_stop();
}

void report_error(const std::string& text) {
  report("ERROR", std::string(program_name) + ": " + text);
}

// What the document is: rendered by Ghostscript, or read as a portable map.
enum class DocumentKind { rendered, portable_map, unknown };

// The type CUPS names, or else the first two bytes of the document, read where they stay for
// the conversion: a portable map starts with P and a digit. A pipe cannot be looked into
// without taking its bytes, so without a type it stays unknown.
DocumentKind document_kind(const char* content_type, int descriptor) {
  if (content_type != nullptr) {
    const std::string_view type = content_type;
    if (type.starts_with("image/x-portable-")) {
      return DocumentKind::portable_map;
    }
    if (type == "application/pdf" || type == "application/postscript") {
      return DocumentKind::rendered;
    }
  }
  const off_t at = lseek(descriptor, 0, SEEK_CUR);
  if (at < 0) {
    return DocumentKind::unknown;
  }
  char first[2] = {};
  const ssize_t got = pread(descriptor, first, sizeof first, at);
  const bool portable_map = got == 2 && first[0] == 'P' && first[1] >= '1' && first[1] <= '6';
  return portable_map ? DocumentKind::portable_map : DocumentKind::rendered;
}

int run_filter(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", program_name);
    return 1;
  }
  const std::string title = argv[3];
  std::string problem;
  const std::optional<PrintOptions> options =
      read_print_options(title, argv[4], argv[5], std::getenv("PPD"), &problem);
  if (!options) {
    report_error(problem);
    return 1;
  }
  const std::string path = argc == 7 ? argv[6] : "";
  // The name goes into every message: a title or file name can hold no line break there.
  const std::string name = status_text(!title.empty()  ? title
                                       : !path.empty() ? path
                                                       : "standard input");
  const char* sides = options->duplex == Duplex::long_edge    ? "both sides, long edge"
                      : options->duplex == Duplex::short_edge ? "both sides, short edge"
                                                              : "one side";
  report("DEBUG", std::string(program_name) + ": " + options->paper->keyword + " at " +
                      std::to_string(options->resolution) + " dpi on " + sides + ", " +
                      std::to_string(options->copies) +
                      (options->collate ? " collated" : " uncollated") + " copies");

  std::FILE* document = stdin;
  if (!path.empty()) {
    document = std::fopen(path.c_str(), "rb");
    if (document == nullptr) {
      report_error(name + ": " + std::strerror(errno));
      return 1;
    }
  }
  const DocumentKind kind = document_kind(std::getenv("CONTENT_TYPE"), fileno(document));
  if (kind == DocumentKind::unknown) {
    report_error(name +
                 ": the document's type cannot be told from a pipe without taking its bytes: "
                 "name it in CONTENT_TYPE (application/pdf, application/postscript or "
                 "image/x-portable-pixmap)");
    return 1;
  }
  const bool rendering = kind == DocumentKind::rendered;
  if (rendering && document != stdin) {
    std::fclose(document);
  }
  const JobSettings settings = conversion_settings(*options, rendering);
  const std::string page_list = page_ranges_text(options->page_ranges);
  RenderRequest request{path,
                        {options->paper->width_points, options->paper->height_points},
                        options->resolution,
                        page_list};
  // A monochrome printer's pages come from Ghostscript in black and white, halftoned by it.
  request.one_bit = options->mono;
  std::optional<DocumentRender> render =
      rendering
          ? DocumentRender::start(
                request, [](const std::string& line) { report("DEBUG", "gs: " + line); }, &problem)
          : std::nullopt;
  if (rendering) {
    if (!render) {
      report_error(name + ": " + problem);
      return 1;
    }
    report("INFO", "Rendering " + name + " with Ghostscript");
  }

  int pages = 0;
  std::optional<std::string> failure;
  bool output_failed = false;
  bool memory_failed = false;
  JobReports reports;
  reports.page_written = [&](int page, int copies) {
    std::fprintf(stderr, "PAGE: %d %d\n", page, copies);
    pages = std::max(pages, page);
  };
  reports.notice = [&](const std::string& text) {
    report("INFO", std::string(program_name) + ": " + name + ": " + text);
  };
  try {
    std::vector<tesarn::input_stream> inputs;
    if (render) {
      inputs = render->pages(name);
    } else {
      inputs.emplace_back(document, name, document != stdin);
    }
    convert_document(settings, inputs, stdout, stderr, reports);
  } catch (const OutputFailure& output) {
    failure = output.what();
    output_failed = true;
  } catch (const tesarn::exit_request& request) {
    failure = request.what();
    memory_failed = std::string_view(request.what()).ends_with("out of memory");
  }
  const std::optional<std::string> render_failure =
      render ? render->finish() : std::optional<std::string>();
  if (tesarn::pm_stop_requested()) {
    report("INFO", std::string(program_name) + ": " + name + ": the job was cancelled after " +
                       std::to_string(pages) + (pages == 1 ? " page" : " pages"));
    return 1;
  }
  if (output_failed || memory_failed) {
    // What Ghostscript or the document did after that is beside the point.
    report("ERROR", *failure);
    return 1;
  }
  if (render_failure || (render && failure && pages == 0)) {
    // Ghostscript's failure is the cause; what the conversion saw of it is a symptom.
    if (failure) {
      report("DEBUG", *failure);
    }
    std::string cause = name + ": ";
    if (pages == 0 && !render_failure && !options->page_ranges.empty()) {
      // Ghostscript renders nothing, and says so only in its messages, for pages it lacks.
      cause += "no page of the document is among the pages asked for (" + page_list + ")";
    } else if (pages == 0) {
      cause += "Ghostscript rendered no page: the document is empty or damaged";
      if (render_failure) {
        cause += " (" + *render_failure + ")";
      }
    } else {
      cause +=
          *render_failure + " after " + std::to_string(pages) + " pages; the job holds only those";
    }
    report_error(cause);
    return 1;
  }
  if (failure) {
    report("ERROR", *failure);
    return 1;
  }
  report("INFO", "Printed " + std::to_string(pages) + (pages == 1 ? " page" : " pages"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A backend that goes away must not end the job silently: the failed write is reported.
  signal(SIGPIPE, SIG_IGN);
  struct sigaction cancel {};
  cancel.sa_handler = cancel_job;
  // A write to a slow backend goes on where it was; the run stops after it.
  cancel.sa_flags = SA_RESTART;
  sigemptyset(&cancel.sa_mask);
  sigaction(SIGTERM, &cancel, nullptr);
  tesarn::pm_set_program_name(program_name);
  try {
    return run_filter(argc, argv);
  } catch (const std::bad_alloc&) {
    report_error("out of memory");
  } catch (const std::exception& error) {
    report_error(error.what());
  }
  return 1;
}
