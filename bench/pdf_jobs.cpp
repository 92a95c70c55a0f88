// PDF to PCL at 600 dpi on letter, against Ghostscript's own colour LaserJet driver:
//   pdf_jobs PRINTER_APP CUPS_FILTER PPD PIPE_DRAIN RUNS DOCUMENT.pdf...
// For each document, RUNS rounds of these runs, the order turned every round:
//   cljet5c:      gs -sDEVICE=cljet5c -r600 -o - DOCUMENT
//   floor:        the two Ghostscript runs as the front ends start them (the odd pages and the
//                 even ones, at once), each into a pipe that is only drained
//   CUPS filter:  CUPS_FILTER as cupsd runs it (PPD, CONTENT_TYPE, Resolution=600dpi)
//   printer app:  Print-Job of the PDF to a server of its own, to the job's completion
//   one run:      the CUPS filter with one Ghostscript run (PPM2PCL_GHOSTSCRIPT_RUNS=1)
//   one core:     the CUPS filter with two runs and with one, both on one core (taskset -c 0)
// and prints the medians of wall time and CPU seconds (every process of the run: the filter's
// and the server's Ghostscript included), the medians of the paired ratios with their targets
// (each front end at most 1.0x cljet5c and 1.1x the floor), the jobs' sizes, and the filter's
// peak memory (its own and its Ghostscript runs', the largest of them).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
  long peak_kb = 0;     // the largest resident memory of the process and those it waited for
  long long bytes = 0;  // the job's size, where its output was kept
};

// Runs `arguments` with `environment` added, its output to `output` (/dev/null unless named),
// and times it; the CPU is the process's and that of every process it waited for.
Timed timed_run(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {},
                const std::string& output = "/dev/null") {
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_WRONLY);
    dup2(out, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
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
  timed.peak_kb = usage.ru_maxrss;
  if (output != "/dev/null") {
    struct stat file {};
    timed.bytes = stat(output.c_str(), &file) == 0 ? file.st_size : -1;
    unlink(output.c_str());
  }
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
  std::vector<double> seconds, cpu, peak_mb;
  long long bytes = 0;
  void add(const Timed& timed) {
    seconds.push_back(timed.seconds);
    cpu.push_back(timed.cpu);
    peak_mb.push_back(static_cast<double>(timed.peak_kb) / 1024);
    bytes = timed.bytes;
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
  std::printf("%-16s %-15s %9s %9s %10s %10s\n", "document", "run", "seconds", "CPU s", "x cljet5c",
              "x floor");
  int status = 0;
  for (int index = 6; index < argc; ++index) {
    const std::string document = argv[index];
    // The floor: the two runs of the front ends, the odd pages and the even ones, at once, each
    // into a pipe that is only drained.
    std::string floor_command;
    for (const char* pages : {"odd", "even"}) {
      ppm2pcl::RenderRequest request;
      request.document = document;
      request.sheet = {612, 792};
      request.page_list = pages;
      floor_command += "(";
      for (const std::string& word : ppm2pcl::ghostscript_arguments(request)) {
        floor_command += quoted(word) + " ";
      }
      floor_command += "| " + quoted(drain) + ") & ";
    }
    floor_command += "wait";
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
    std::vector<std::string> one_run_environment = cups_environment;
    one_run_environment.push_back("PPM2PCL_GHOSTSCRIPT_RUNS=1");
    std::vector<std::string> one_core = {"taskset", "-c", "0"};
    one_core.insert(one_core.end(), cups.begin(), cups.end());
    const std::string job_file = "/tmp/ppm2pcl-bench-job.pcl";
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
    Series reference, floor, cups_filter, printer_app, one_run, two_on_one_core, one_on_one_core;
    std::vector<double> ratios[4];
    std::vector<double> two_against_one, on_one_core;
    constexpr int kinds = 7;
    for (int round = 0; round < runs; ++round) {
      Timed times[kinds];
      const auto run = [&](int which) {
        switch (which) {
          case 0:
            times[0] = timed_run(cljet5c, {}, job_file);
            break;
          case 1:
            times[1] = timed_run({"sh", "-c", floor_command});
            break;
          case 2:
            times[2] = timed_run(cups, cups_environment, job_file);
            break;
          case 3:
            times[3] = printed();
            break;
          case 4:
            times[4] = timed_run(cups, one_run_environment);
            break;
          case 5:
            times[5] = timed_run(one_core, cups_environment);
            break;
          default:
            times[6] = timed_run(one_core, one_run_environment);
        }
      };
      for (int step = 0; step < kinds; ++step) {
        run(round % 2 == 0 ? step : kinds - 1 - step);
      }
      reference.add(times[0]);
      floor.add(times[1]);
      cups_filter.add(times[2]);
      printer_app.add(times[3]);
      one_run.add(times[4]);
      two_on_one_core.add(times[5]);
      one_on_one_core.add(times[6]);
      ratios[0].push_back(times[2].seconds / times[0].seconds);
      ratios[1].push_back(times[2].seconds / times[1].seconds);
      ratios[2].push_back(times[3].seconds / times[0].seconds);
      ratios[3].push_back(times[3].seconds / times[1].seconds);
      two_against_one.push_back(times[2].seconds / times[4].seconds);
      on_one_core.push_back(times[5].seconds / times[6].seconds);
    }
    const std::string name = document.substr(document.find_last_of('/') + 1);
    const auto line = [&](const char* run, const Series& series, double to_reference,
                          double to_floor) {
      std::printf("%-16s %-15s %9.3f %9.3f", name.c_str(), run, median(series.seconds),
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
    line("filter, 1 run", one_run, 0, 0);
    line("1 core, 2 runs", two_on_one_core, 0, 0);
    line("1 core, 1 run", one_on_one_core, 0, 0);
    std::printf("%-16s two runs / one run: %.2fx; on one core: %.2fx\n", name.c_str(),
                median(two_against_one), median(on_one_core));
    std::printf(
        "%-16s job: cljet5c %.1f MB, CUPS filter %.1f MB; filter's peak memory: %.0f MB "
        "with two runs, %.0f MB with one\n",
        name.c_str(), static_cast<double>(reference.bytes) / 1e6,
        static_cast<double>(cups_filter.bytes) / 1e6, median(cups_filter.peak_mb),
        median(one_run.peak_mb));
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
