// A document printed through a CUPS queue of the driver, against the same document through the
// pipeline that users write by hand:
//   cups_queue FILTER PPD DOCUMENT.pdf PPM2PCL RUNS
// Starts a cupsd of its own with a queue that prints into a file, then, RUNS times with the
// order turned every round, times
//   gs -r600 ... -o - DOCUMENT | PPM2PCL -multipage -compact -resolution 600 -paper auto
//   lp DOCUMENT on the queue (letter at 600 dpi), from lp to the job's completion
//   the same with lp -n 2 (two collated copies)
// and prints the medians and the ratios with their targets.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/cups_server.h"
#include "support/runs.h"
#include "timing.h"

using ppm2pcl::bench::Clock;
using ppm2pcl::bench::median;
using ppm2pcl::bench::seconds_since;

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: cups_queue FILTER PPD DOCUMENT.pdf PPM2PCL RUNS\n");
    return 2;
  }
  const std::string ppd = argv[2];
  const std::string document = argv[3];
  const std::string ppm2pcl = argv[4];
  const int runs = std::max(1, std::atoi(argv[5]));
  std::string problem;
  auto server = ppm2pcl::testing::CupsServer::start(argv[1], &problem, "warn");
  if (!server || !server->add_queue("bench", ppd, &problem)) {
    std::fprintf(stderr, "cups_queue: %s\n", problem.c_str());
    return 1;
  }
  const std::string pipeline =
      "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r600 "
      "-sPAPERSIZE=letter -o - '" +
      document + "' | '" + ppm2pcl +
      "' -multipage -compact -resolution 600 -paper auto > /dev/null";
  const auto direct = [&] {
    const Clock::time_point start = Clock::now();
    if (std::system(pipeline.c_str()) != 0) {
      std::fprintf(stderr, "cups_queue: the pipeline failed\n");
      std::exit(1);
    }
    return seconds_since(start);
  };
  const auto queued = [&](const std::vector<std::string>& options) {
    const Clock::time_point start = Clock::now();
    std::string problem;
    const int job = server->print("bench", options, document, &problem);
    const auto outcome =
        server->wait_for_job(job, std::chrono::seconds(600), std::chrono::milliseconds(5));
    if (job == 0 || outcome.state != ppm2pcl::testing::job_completed) {
      std::fprintf(stderr, "cups_queue: the job did not complete: %s %s\n", problem.c_str(),
                   outcome.message.c_str());
      std::exit(1);
    }
    return seconds_since(start);
  };

  std::vector<double> direct_seconds, queue_seconds, two_copy_seconds;
  std::vector<double> queue_ratios, copy_ratios;
  for (int round = 0; round < runs; ++round) {
    double d = 0, q = 0, two = 0;
    if (round % 2 == 0) {
      d = direct();
      q = queued({});
      two = queued({"-n", "2"});
    } else {
      two = queued({"-n", "2"});
      q = queued({});
      d = direct();
    }
    direct_seconds.push_back(d);
    queue_seconds.push_back(q);
    two_copy_seconds.push_back(two);
    queue_ratios.push_back(q / d);
    copy_ratios.push_back(two / q);
  }
  const std::string printed = ppm2pcl::testing::read_file(server->device_file("bench"));
  std::printf("\nA letter PDF at 600 dpi through a CUPS queue of the driver, median of %d rounds\n",
              runs);
  std::printf("  %-58s %9.3f s\n", "gs | ppm2pcl -multipage -compact -paper auto",
              median(direct_seconds));
  std::printf("  %-58s %9.3f s\n", "lp on the queue, to the job's completion",
              median(queue_seconds));
  std::printf("  %-58s %9.3f s\n", "lp -n 2 on the queue (two collated copies)",
              median(two_copy_seconds));
  std::printf("  %-58s %9zu bytes\n", "the printed job of two copies", printed.size());
  std::printf("\nTargets of the driver\n");
  const auto check = [](const char* what, double value, double limit) {
    std::printf("  %-58s %7.3f  <= %-5.2f %s\n", what, value, limit,
                value <= limit ? "met" : "NOT MET");
  };
  check("the queue against the pipeline", median(queue_ratios), 1.10);
  check("two copies against one", median(copy_ratios), 1.15);
  return 0;
}
