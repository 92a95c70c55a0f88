/*
 * Runs the built filter with a CUPS-like command line and environment, and provides the expected
 * and the actual PAGE lines in the same form, so that a test can compare them as strings.
 */
#include "support/filter_runs.h"

namespace ppm2pcl::testing {

RunResult run_filter(const std::vector<std::string>& arguments, std::vector<std::string> variables,
                     const std::string& input) {
  std::vector<std::string> words{PPM2PCL_CUPS_FILTER};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // Goes in front so that a PPD among the caller's variables comes later and wins.
  variables.insert(variables.begin(), std::string("PPD=") + PPM2PCL_CUPS_PPD);
  return run_executable(words, variables, input);
}

std::string page_lines(int pages, int impressions) {
  std::string lines;
  for (int page = 1; page <= pages; ++page) {
    lines += "PAGE: " + std::to_string(page) + " " + std::to_string(impressions) + "\n";
  }
  return lines;
}

std::string page_lines_of(const std::string& messages) {
  std::string lines;
  for (std::size_t at = 0; at < messages.size();) {
    const std::size_t end = messages.find('\n', at);
    // A last line without a newline ends at the end of the text and still counts.
    const std::size_t next = end == std::string::npos ? messages.size() : end + 1;
    if (messages.compare(at, 6, "PAGE: ") == 0) {
      lines += messages.substr(at, next - at);
    }
    at = next;
  }
  return lines;
}

}  // namespace ppm2pcl::testing
