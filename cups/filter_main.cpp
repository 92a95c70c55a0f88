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

// The job that the filter's arguments and environment describe.
struct FilterJob {
  PrintOptions options;
  std::string name;  // for every message: the title, the file's name, or "standard input"
  std::string path;  // the document's file, or "" for standard input
  std::FILE* document = stdin;
  DocumentKind kind = DocumentKind::unknown;
};

// Reads the job of the filter's arguments; nothing, with its failure reported, where there is
// none to print.
std::optional<FilterJob> read_job(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", program_name);
    return std::nullopt;
  }
  const std::string title = argv[3];
  std::string problem;
  std::optional<PrintOptions> options =
      read_print_options(title, argv[4], argv[5], std::getenv("PPD"), &problem);
  if (!options) {
    report_error(problem);
    return std::nullopt;
  }
  FilterJob job;
  job.options = std::move(*options);
  job.path = argc == 7 ? argv[6] : "";
  // The name goes into every message: a title or file name can hold no line break there.
  job.name = status_text(!title.empty() ? title : !job.path.empty() ? job.path : "standard input");
  const char* sides = job.options.duplex == Duplex::long_edge    ? "both sides, long edge"
                      : job.options.duplex == Duplex::short_edge ? "both sides, short edge"
                                                                 : "one side";
  report("DEBUG", std::string(program_name) + ": " + job.options.paper->keyword + " at " +
                      std::to_string(job.options.resolution) + " dpi on " + sides + ", " +
                      std::to_string(job.options.copies) +
                      (job.options.collate ? " collated" : " uncollated") + " copies");
  if (!job.path.empty()) {
    job.document = std::fopen(job.path.c_str(), "rb");
    if (job.document == nullptr) {
      report_error(job.name + ": " + std::strerror(errno));
      return std::nullopt;
    }
  }
  job.kind = document_kind(std::getenv("CONTENT_TYPE"), fileno(job.document));
  if (job.kind == DocumentKind::unknown) {
    report_error(job.name +
                 ": the document's type cannot be told from a pipe without taking its bytes: "
                 "name it in CONTENT_TYPE (application/pdf, application/postscript or "
                 "image/x-portable-pixmap)");
    return std::nullopt;
  }
  if (job.kind == DocumentKind::rendered && job.document != stdin) {
    std::fclose(job.document);  // Ghostscript opens it by its name
    job.document = nullptr;
  }
  return job;
}

// Starts Ghostscript on a document that it renders; nothing, with the failure reported, where
// it cannot start.
std::optional<DocumentRender> start_render(const FilterJob& job, bool* failed) {
  *failed = false;
  if (job.kind != DocumentKind::rendered) {
    return std::nullopt;
  }
  RenderRequest request{job.path,
                        {job.options.paper->width_points, job.options.paper->height_points},
                        job.options.resolution,
                        page_ranges_text(job.options.page_ranges)};
  // A monochrome printer's pages come from Ghostscript in black and white, halftoned by it.
  request.one_bit = job.options.mono;
  std::string problem;
  std::optional<DocumentRender> render = DocumentRender::start(
      request, [](const std::string& line) { report("DEBUG", "gs: " + line); }, &problem);
  if (!render) {
    report_error(job.name + ": " + problem);
    *failed = true;
    return std::nullopt;
  }
  report("INFO", "Rendering " + job.name + " with Ghostscript");
  return render;
}

// How the conversion of the job's pages ended.
struct Conversion {
  enum class Failure { none, output, memory, other };
  Failure failure = Failure::none;
  std::string message;  // the conversion's own, where it failed
  int pages = 0;        // the pages that went out
};

Conversion convert_job(FilterJob& job, std::optional<DocumentRender>& render) {
  Conversion conversion;
  JobReports reports;
  reports.page_written = [&](int page, int copies) {
    std::fprintf(stderr, "PAGE: %d %d\n", page, copies);
    conversion.pages = std::max(conversion.pages, page);
  };
  reports.notice = [&](const std::string& text) {
    report("INFO", std::string(program_name) + ": " + job.name + ": " + text);
  };
  const JobSettings settings = conversion_settings(job.options, render.has_value());
  try {
    std::vector<tesarn::input_stream> inputs;
    if (render) {
      inputs = render->pages(job.name);
    } else {
      inputs.emplace_back(job.document, job.name, job.document != stdin);
    }
    convert_document(settings, inputs, stdout, stderr, reports);
  } catch (const OutputFailure& output) {
    conversion.failure = Conversion::Failure::output;
    conversion.message = output.what();
  } catch (const tesarn::exit_request& request) {
    conversion.failure =
        request.out_of_memory() ? Conversion::Failure::memory : Conversion::Failure::other;
    conversion.message = request.what();
  }
  return conversion;
}

// Tells CUPS how the job ended, and returns the filter's exit status.
int report_end(const FilterJob& job, const Conversion& conversion, bool rendered,
               const std::optional<std::string>& render_failure) {
  const int pages = conversion.pages;
  if (tesarn::pm_stop_requested()) {
    report("INFO", std::string(program_name) + ": " + job.name + ": the job was cancelled after " +
                       std::to_string(pages) + (pages == 1 ? " page" : " pages"));
    return 1;
  }
  if (conversion.failure == Conversion::Failure::output ||
      conversion.failure == Conversion::Failure::memory) {
    // What Ghostscript or the document did after that is beside the point.
    report("ERROR", conversion.message);
    return 1;
  }
  const bool failed = conversion.failure != Conversion::Failure::none;
  if (render_failure || (rendered && failed && pages == 0)) {
    // Ghostscript's failure is the cause; what the conversion saw of it is a symptom.
    if (failed) {
      report("DEBUG", conversion.message);
    }
    std::string cause = job.name + ": ";
    if (pages == 0 && !render_failure && !job.options.page_ranges.empty()) {
      // Ghostscript renders nothing, and says so only in its messages, for pages it lacks.
      cause += "no page of the document is among the pages asked for (" +
               page_ranges_text(job.options.page_ranges) + ")";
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
  if (failed) {
    report("ERROR", conversion.message);
    return 1;
  }
  report("INFO", "Printed " + std::to_string(pages) + (pages == 1 ? " page" : " pages"));
  return 0;
}

// The filter's steps: the job, Ghostscript's render where the document needs one, the
// conversion, and the report of how it ended.
int run_filter(int argc, char** argv) {
  std::optional<FilterJob> job = read_job(argc, argv);
  if (!job) {
    return 1;
  }
  bool render_failed = false;
  std::optional<DocumentRender> render = start_render(*job, &render_failed);
  if (render_failed) {
    return 1;
  }
  const Conversion conversion = convert_job(*job, render);
  const std::optional<std::string> render_failure =
      render ? render->finish() : std::optional<std::string>();
  return report_end(*job, conversion, render.has_value(), render_failure);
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
