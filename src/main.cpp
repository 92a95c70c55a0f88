// ppm2pcl: converts a PPM image, or with -multipage a stream of them, into a PCL 5 Color raster
// job on standard output.
#include <csignal>
#include <cstdio>

#include "conversion.h"

int main(int argc, char** argv) {
  // A reader that goes away early must not end the job silently: the failed write is
  // reported like any other, with a message and a failure status.
  std::signal(SIGPIPE, SIG_IGN);
  return ppm2pcl::run_conversion(argc, argv, stdin, stdout, stderr);
}
