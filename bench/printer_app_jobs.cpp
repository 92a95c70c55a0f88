// A document printed through the printer application, against the same document through the
// pipelines that users write by hand:
//   printer_app_jobs PRINTER_APP PPM2PCL DOCUMENT.pdf RUNS
// Starts a server of its own with a printer of the pcl5c driver that prints to a socket printer
// of its own, then, RUNS times with the order turned every round, times
//   gs -r600 ... -o - DOCUMENT | PPM2PCL -multipage -compact -resolution 600 -paper auto
//   Print-Job of the PDF (letter at 600 dpi), to the job's completion
//   PPM2PCL -multipage -compact -resolution 600 on the document's pages as a PPM stream
//   Print-Job of the same pages as 600-dpi PWG raster, to the job's completion
// and prints the medians, the ratios and the server's peak memory, with their targets.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/printer_app_server.h"
#include "support/runs.h"
#include "timing.h"

using ppm2pcl::bench::Clock;
using ppm2pcl::bench::median;
using ppm2pcl::bench::seconds_since;

namespace {

void run_or_exit(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "printer_app_jobs: failed: %s\n", command.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: printer_app_jobs PRINTER_APP PPM2PCL DOCUMENT.pdf RUNS\n");
    return 2;
  }
  const std::string ppm2pcl = argv[2];
  const std::string document = argv[3];
  const int runs = std::max(1, std::atoi(argv[4]));
  std::string problem;
  auto server = ppm2pcl::testing::PrinterAppServer::start(argv[1], &problem);
  ppm2pcl::testing::SocketPrinter printer;
  if (!server || !server->create_printer("bench", printer.uri(), &problem)) {
    std::fprintf(stderr, "printer_app_jobs: %s\n", problem.c_str());
    return 1;
  }
  const std::string render =
      "gs -q -dSAFER -dBATCH -dNOPAUSE -r600 -sPAPERSIZE=letter -dFIXEDMEDIA ";
  const std::string pages = server->folder() + "/pages.ppm";
  const std::string raster = server->folder() + "/pages.pwg";
  run_or_exit(render + "-sDEVICE=ppmraw -o '" + pages + "' '" + document + "'");
  run_or_exit(render + "-sDEVICE=pwgraster -dcupsColorSpace=19 -dcupsBitsPerColor=8 -o '" + raster +
              "' '" + document + "'");
  const auto timed = [](const std::string& command) {
    const Clock::time_point start = Clock::now();
    run_or_exit(command);
    return seconds_since(start);
  };
  const auto printed = [&](const std::string& file, const std::string& format) {
    const Clock::time_point start = Clock::now();
    std::string problem;
    const int job = server->print_job("bench", file, format, {}, &problem);
    // Asked often, so that the time is the job's and not the asking's.
    const auto outcome =
        server->wait_for_job("bench", job, std::chrono::seconds(600), std::chrono::milliseconds(5));
    if (job == 0 || outcome.state != ppm2pcl::testing::job_finished) {
      std::fprintf(stderr, "printer_app_jobs: the job did not complete: %s %s\n", problem.c_str(),
                   outcome.message.c_str());
      std::exit(1);
    }
    return seconds_since(start);
  };
  const std::string pipeline = render + "-sDEVICE=ppmraw -o - '" + document + "' | '" + ppm2pcl +
                               "' -multipage -compact -resolution 600 -paper auto > /dev/null";
  const std::string stream =
      "'" + ppm2pcl + "' -multipage -compact -resolution 600 '" + pages + "' > /dev/null";

  std::vector<double> pipeline_seconds, pdf_seconds, stream_seconds, raster_seconds;
  std::vector<double> pdf_ratios, raster_ratios;
  for (int round = 0; round < runs; ++round) {
    double d = 0, p = 0, s = 0, r = 0;
    if (round % 2 == 0) {
      d = timed(pipeline);
      p = printed(document, "application/pdf");
      s = timed(stream);
      r = printed(raster, "image/pwg-raster");
    } else {
      r = printed(raster, "image/pwg-raster");
      s = timed(stream);
      p = printed(document, "application/pdf");
      d = timed(pipeline);
    }
    pipeline_seconds.push_back(d);
    pdf_seconds.push_back(p);
    stream_seconds.push_back(s);
    raster_seconds.push_back(r);
    pdf_ratios.push_back(p / d);
    raster_ratios.push_back(r / s);
  }
  const double peak_mb = static_cast<double>(server->peak_resident_kb()) / 1024;
  std::printf("\nA letter PDF at 600 dpi through the printer application, median of %d rounds\n",
              runs);
  std::printf("  %-62s %9.3f s\n", "gs | ppm2pcl -multipage -compact -paper auto",
              median(pipeline_seconds));
  std::printf("  %-62s %9.3f s\n", "Print-Job of the PDF, to the job's completion",
              median(pdf_seconds));
  std::printf("  %-62s %9.3f s\n", "ppm2pcl -multipage -compact on the pages as PPM",
              median(stream_seconds));
  std::printf("  %-62s %9.3f s\n", "Print-Job of the pages as PWG raster, to the job's completion",
              median(raster_seconds));
  std::printf("\nTargets of the printer application\n");
  const auto check = [](const char* what, double value, double limit) {
    std::printf("  %-62s %7.3f  <= %-6.2f %s\n", what, value, limit,
                value <= limit ? "met" : "NOT MET");
  };
  check("the PDF job against the pipeline", median(pdf_ratios), 1.10);
  check("the PWG raster job against ppm2pcl on the PPM pages", median(raster_ratios), 1.25);
  check("the server's peak memory, MB", peak_mb, 100);
  return 0;
}
