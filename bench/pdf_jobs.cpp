// PDF to PCL at 600 dpi on letter, against Ghostscript's own colour LaserJet driver:
//   pdf_jobs PRINTER_APP CUPS_FILTER PPD PIPE_DRAIN RUNS DOCUMENT.pdf...
// For each document, RUNS rounds of four runs, the order turned every round:
//   cljet5c:      gs -sDEVICE=cljet5c -r600 -o - DOCUMENT
//   floor:        Ghostscript's render as the filter starts it, into a pipe that is only drained
//   CUPS filter:  CUPS_FILTER as cupsd runs it (PPD, CONTENT_TYPE, Resolution=600dpi)
//   printer app:  Print-Job of the PDF to a server of its own, to the job's completion
// and prints the medians of wall time and CPU seconds (every process of the run: the filter's
// and the server's Ghostscript included), and the medians of the paired ratios with their
// targets: each front end at most 1.0x cljet5c and 1.1x the floor.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/ghostscript_render.h"
#include "support/printer_app_server.h"
#include "timing.h"

using ppm2pcl::bench::Clock;
using ppm2pcl::bench::median;
using ppm2pcl::bench::seconds_since;

namespace {

struct Timed {
  double seconds = 0;
  double cpu = 0;
};

// Runs `arguments` with `environment` added, its output to /dev/null, and times it; the CPU is
// the process's and that of every process it waited for.
Timed timed_run(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {}) {
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int out = open("/dev/null", O_WRONLY);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    for (const std::string& setting : environment) {
      putenv(const_cast<char*>(setting.c_str()));
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Timed timed{seconds_since(start), 0};
  timed.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "pdf_jobs: failed: %s\n", arguments.front().c_str());
    std::exit(1);
  }
  return timed;
}

std::string quoted(const std::string& word) {
  std::string text = "'";
  for (const char c : word) {
    text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return text + "'";
}

struct Series {
  std::vector<double> seconds, cpu;
  void add(const Timed& timed) {
    seconds.push_back(timed.seconds);
    cpu.push_back(timed.cpu);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: pdf_jobs PRINTER_APP CUPS_FILTER PPD PIPE_DRAIN RUNS DOCUMENT.pdf...\n");
    return 2;
  }
  const std::string filter = argv[2];
  const std::string ppd = argv[3];
  const std::string drain = argv[4];
  const int runs = std::max(1, std::atoi(argv[5]));
  std::string problem;
  auto server = ppm2pcl::testing::PrinterAppServer::start(argv[1], &problem);
  ppm2pcl::testing::SocketPrinter printer;
  if (!server || !server->create_printer("bench", printer.uri(), &problem)) {
    std::fprintf(stderr, "pdf_jobs: %s\n", problem.c_str());
    return 1;
  }
  std::printf("\nPDF to PCL at 600 dpi against gs -sDEVICE=cljet5c, median of %d paired rounds\n",
              runs);
  std::printf("%-16s %-12s %9s %9s %10s %10s\n", "document", "run", "seconds", "CPU s", "x cljet5c",
              "x floor");
  int status = 0;
  for (int index = 6; index < argc; ++index) {
    const std::string document = argv[index];
    ppm2pcl::RenderRequest request;
    request.document = document;
    request.sheet = {612, 792};
    std::string floor_command;
    for (const std::string& word : ppm2pcl::ghostscript_arguments(request)) {
      floor_command += quoted(word) + " ";
    }
    floor_command += "| " + quoted(drain);
    const std::vector<std::string> cljet5c = {"gs",
                                              "-q",
                                              "-dSAFER",
                                              "-dBATCH",
                                              "-dNOPAUSE",
                                              "-sDEVICE=cljet5c",
                                              "-r600",
                                              "-sPAPERSIZE=letter",
                                              "-sOutputFile=-",
                                              document};
    const std::vector<std::string> cups = {
        filter, "1", "bench", "document", "1", "Resolution=600dpi", document};
    const std::vector<std::string> cups_environment = {"PPD=" + ppd,
                                                       "CONTENT_TYPE=application/pdf"};
    const auto printed = [&] {
      const double cpu_before = server->cpu_seconds();
      const Clock::time_point start = Clock::now();
      std::string problem;
      const int job = server->print_job("bench", document, "application/pdf", {}, &problem);
      // Asked often, so that the time is the job's and not the asking's.
      const auto outcome = server->wait_for_job("bench", job, std::chrono::seconds(600),
                                                std::chrono::milliseconds(5));
      if (job == 0 || outcome.state != ppm2pcl::testing::job_finished) {
        std::fprintf(stderr, "pdf_jobs: the job did not complete: %s %s\n", problem.c_str(),
                     outcome.message.c_str());
        std::exit(1);
      }
      return Timed{seconds_since(start), server->cpu_seconds() - cpu_before};
    };
    Series reference, floor, cups_filter, printer_app;
    std::vector<double> ratios[4];
    for (int round = 0; round < runs; ++round) {
      Timed times[4];
      const auto run = [&](int which) {
        switch (which) {
          case 0:
            times[0] = timed_run(cljet5c);
            break;
          case 1:
            times[1] = timed_run({"sh", "-c", floor_command});
            break;
          case 2:
            times[2] = timed_run(cups, cups_environment);
            break;
          default:
            times[3] = printed();
        }
      };
      for (int step = 0; step < 4; ++step) {
        run(round % 2 == 0 ? step : 3 - step);
      }
      reference.add(times[0]);
      floor.add(times[1]);
      cups_filter.add(times[2]);
      printer_app.add(times[3]);
      ratios[0].push_back(times[2].seconds / times[0].seconds);
      ratios[1].push_back(times[2].seconds / times[1].seconds);
      ratios[2].push_back(times[3].seconds / times[0].seconds);
      ratios[3].push_back(times[3].seconds / times[1].seconds);
    }
    const std::string name = document.substr(document.find_last_of('/') + 1);
    const auto line = [&](const char* run, const Series& series, double to_reference,
                          double to_floor) {
      std::printf("%-16s %-12s %9.3f %9.3f", name.c_str(), run, median(series.seconds),
                  median(series.cpu));
      if (to_reference > 0) {
        std::printf(" %9.2fx %9.2fx", to_reference, to_floor);
      }
      std::printf("\n");
    };
    line("cljet5c", reference, 0, 0);
    line("floor", floor, 0, 0);
    line("CUPS filter", cups_filter, median(ratios[0]), median(ratios[1]));
    line("printer app", printer_app, median(ratios[2]), median(ratios[3]));
    const double limits[4] = {1.0, 1.1, 1.0, 1.1};
    const char* what[4] = {"CUPS filter / cljet5c", "CUPS filter / floor", "printer app / cljet5c",
                           "printer app / floor"};
    for (int target = 0; target < 4; ++target) {
      const double value = median(ratios[target]);
      if (value > limits[target]) {
        std::printf("  target missed: %s %.3f > %.1f\n", what[target], value, limits[target]);
        status = 1;
      }
    }
  }
  return status;
}
