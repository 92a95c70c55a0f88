// ppm2pcl-cups: the CUPS filter of the ppm2pcl driver.
//
//   ppm2pcl-cups job-id user title copies options [file]
//
// Turns a PDF or PostScript document (rendered by Ghostscript) or a portable-map image into one
// PCL 5 Color job on standard output: every page compact and exact, corner on corner on the
// paper of the job, on one or both sides, in as many copies as asked, wrapped in a PJL job named
// by the title. It tells CUPS of every page it sends ("PAGE: n 1") and of every failure
// ("ERROR: ..."), and exits 0 only once the whole job has been written.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "conversion.h"
#include "ghostscript_render.h"
#include "print_options.h"
#include "tesarn/exit_request.h"
#include "tesarn/input.h"

namespace {

using namespace ppm2pcl;
using namespace ppm2pcl::cups;

constexpr const char* program_name = "ppm2pcl-cups";

// The Ghostscript of the job, for the cancel handler.
std::atomic<pid_t> render_process{-1};

// CUPS cancels a job by SIGTERM; Ghostscript goes with the filter.
extern "C" void cancel_job(int) {
  const pid_t process = render_process.load();
  if (process > 0) {
    kill(process, SIGKILL);
  }
  _exit(1);
}

void report(const char* level, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", level, text.c_str());
}

// The document types that Ghostscript renders; portable maps are read as they are.
bool needs_rendering(const char* content_type, std::FILE* document) {
  if (content_type != nullptr) {
    const std::string_view type = content_type;
    if (type.starts_with("image/x-portable-")) {
      return false;
    }
    if (type == "application/pdf" || type == "application/postscript") {
      return true;
    }
  }
  // Without a known type: a portable map starts with P and a digit.
  if (document == nullptr) {
    return true;
  }
  const int first = std::fgetc(document);
  const int second = std::fgetc(document);
  std::rewind(document);
  return !(first == 'P' && second >= '1' && second <= '6');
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
    report("ERROR", std::string(program_name) + ": " + problem);
    return 1;
  }
  const JobSettings settings = conversion_settings(*options);
  const std::string path = argc == 7 ? argv[6] : "";
  const std::string name = !title.empty() ? title : !path.empty() ? path : "standard input";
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
      report("ERROR", std::string(program_name) + ": " + name + ": " + std::strerror(errno));
      return 1;
    }
  }
  const bool rendering =
      needs_rendering(std::getenv("CONTENT_TYPE"), path.empty() ? nullptr : document);
  if (rendering && document != stdin) {
    std::fclose(document);
  }
  std::optional<GhostscriptRender> render =
      rendering ? GhostscriptRender::start(path, *options->paper, options->resolution, &problem)
                : std::nullopt;
  if (rendering) {
    if (!render) {
      report("ERROR", std::string(program_name) + ": " + name + ": " + problem);
      return 1;
    }
    render_process = render->process();
    report("INFO", "Rendering " + name + " with Ghostscript");
  }

  int pages = 0;
  const int impressions = settings.copies > 1 ? settings.copies : 1;
  std::optional<std::string> failure;
  try {
    tesarn::input_stream input = render ? tesarn::input_stream(render->pages(), name, true)
                                        : tesarn::input_stream(document, name, document != stdin);
    convert_document(settings, input, stdout, stderr, [&](int page) {
      std::fflush(stdout);
      std::fprintf(stderr, "PAGE: %d %d\n", page, impressions);
      pages = page;
    });
  } catch (const tesarn::exit_request& request) {
    failure = request.what();
  }
  if (render) {
    const std::optional<std::string> render_failure = render->finish();
    render_process = -1;
    if (render_failure || (failure && pages == 0)) {
      // Ghostscript's failure is the cause; what the conversion saw of it is a symptom.
      if (failure) {
        report("DEBUG", *failure);
      }
      std::string cause = name + ": ";
      if (pages == 0) {
        cause += "Ghostscript rendered no page: the document is empty or damaged";
        if (render_failure) {
          cause += " (" + *render_failure + ")";
        }
      } else {
        cause += *render_failure + " after " + std::to_string(pages) +
                 " pages; the job holds only those";
      }
      report("ERROR", std::string(program_name) + ": " + cause);
      return 1;
    }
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
  signal(SIGTERM, cancel_job);
  tesarn::pm_set_program_name(program_name);
  return run_filter(argc, argv);
}
