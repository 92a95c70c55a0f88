// Running the CUPS filter as CUPS runs it: job id, user, title, copies, options and the file as
// arguments, the queue's PPD in $PPD; the job on standard output and what CUPS logs on standard
// error.
#pragma once

#include <string>
#include <vector>

#include "support/runs.h"

namespace ppm2pcl::testing {

// The built filter, with `arguments` after its name, the driver's PPD in $PPD, and then
// `variables` ("NAME=value", a later setting of a variable winning), `input` on standard input.
RunResult run_filter(const std::vector<std::string>& arguments,
                     std::vector<std::string> variables = {}, const std::string& input = "");

// "PAGE: 1 n" to "PAGE: pages n", a line each, in order.
std::string page_lines(int pages, int impressions);

// The lines of `messages` that start with "PAGE: ", in order.
std::string page_lines_of(const std::string& messages);

}  // namespace ppm2pcl::testing
