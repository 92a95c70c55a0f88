// PCL XL jobs put together byte by byte from the format's description, not by our writer: a
// table of small jobs that a printer prints, and of jobs that it refuses, each for one rule of
// the format. The tests' reader must read the first and refuse the second, and so must a real
// interpreter: the table ties both to the format rather than to our writer's reading of it.
#pragma once

#include <string>
#include <vector>

namespace ppm2pcl::testing {

struct HandStream {
  const char* what;
  std::string bytes;
  bool printable;       // a printer prints it without an error
  const char* problem;  // for a refused one, a part of what the tests' reader says of it
};

std::vector<HandStream> pclxl_hand_streams();

}  // namespace ppm2pcl::testing
