// How soon the CUPS filter ends when CUPS cancels its job:
//   cancel_latency CUPS_FILTER PPD DOCUMENT.pdf RUNS
// Each run starts the filter as cupsd does (PPD, CONTENT_TYPE, Resolution=600dpi) with its job
// into /dev/null, waits for its first "PAGE:" line, sends SIGTERM, and times the filter's exit,
// its Ghostscript runs stopped and waited for on its way out. Prints the median and the largest
// time, with the target: the filter ends within half a second.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "timing.h"

using ppm2pcl::bench::Clock;
using ppm2pcl::bench::median;
using ppm2pcl::bench::seconds_since;

namespace {

constexpr double target_seconds = 0.5;

// One cancel: the seconds from SIGTERM to the filter's end; negative where it printed no page.
double one_cancel(const std::string& filter, const std::string& ppd, const std::string& document) {
  int messages[2];
  if (pipe(messages) != 0) {
    return -1;
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(messages[1], STDERR_FILENO);
    close(messages[0]);
    close(messages[1]);
    std::freopen("/dev/null", "w", stdout);
    const std::string ppd_setting = "PPD=" + ppd;
    putenv(const_cast<char*>(ppd_setting.c_str()));
    putenv(const_cast<char*>("CONTENT_TYPE=application/pdf"));
    execl(filter.c_str(), filter.c_str(), "1", "bench", "document", "1", "Resolution=600dpi",
          document.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(messages[1]);
  std::FILE* lines = fdopen(messages[0], "r");
  char line[4096];
  bool page = false;
  while (!page && std::fgets(line, sizeof line, lines) != nullptr) {
    page = std::string(line).rfind("PAGE: ", 0) == 0;
  }
  double seconds = -1;
  if (page) {
    const Clock::time_point sent = Clock::now();
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    seconds = seconds_since(sent);
  } else {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  std::fclose(lines);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: cancel_latency CUPS_FILTER PPD DOCUMENT.pdf RUNS\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[4]));
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const double seconds = one_cancel(argv[1], argv[2], argv[3]);
    if (seconds < 0) {
      std::fprintf(stderr, "cancel_latency: the filter printed no page of %s\n", argv[3]);
      return 1;
    }
    times.push_back(seconds);
  }
  const double largest = *std::max_element(times.begin(), times.end());
  std::printf("\nThe CUPS filter cancelled after its first page (SIGTERM to its end), %d runs\n",
              runs);
  std::printf("median %.3f s, largest %.3f s; target: at most %.1f s\n", median(times), largest,
              target_seconds);
  if (largest > target_seconds) {
    std::printf("  target missed: %.3f > %.1f\n", largest, target_seconds);
    return 1;
  }
  return 0;
}
