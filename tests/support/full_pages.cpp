/*
 * Holds the table of test pages and compares a printed job with ppm2pcl's own output for the same
 * image. Both jobs go through parse_job(), so the comparison is of rebuilt pages and not of PCL
 * bytes.
 */
#include "support/full_pages.h"

#include "support/job_parser.h"
#include "support/runs.h"

namespace ppm2pcl::testing {

const std::vector<FullPage>& full_pages() {
  // Sizes are paper times resolution: 8.5 by 11 inches at 300 dpi is 2550 by 3300.
  static const std::vector<FullPage> pages = {
      {"letter at 300 dpi", 300, 2550, 3300, "auto"},
      {"letter at 600 dpi", 600, 5100, 6600, "auto"},
      {"A4 at 600 dpi", 600, 4960, 7016, "auto"},
      {"a small image", 600, 600, 400, "letter"},
  };
  return pages;
}

std::string difference_from_ppm2pcl(const std::string& printed, const std::string& image,
                                    const FullPage& page) {
  std::string problem;
  const auto job = parse_job(printed, &problem);
  if (!job || job->pages.size() != 1) {
    return job ? std::to_string(job->pages.size()) + " pages" : "not a job: " + problem;
  }
  const RunResult reference =
      run_in_process({"-multipage", "-compact", "-resolution", std::to_string(page.resolution),
                      "-paper", page.paper},
                     image);
  const auto expected = parse_job(reference.out, &problem);
  // A failing reference is reported as such, so it is not taken for a fault of the printed job.
  if (!expected || expected->pages.size() != 1) {
    return "ppm2pcl made no job of one page: " + reference.err + problem;
  }
  return page_difference(job->pages[0], expected->pages[0]);
}

}  // namespace ppm2pcl::testing
