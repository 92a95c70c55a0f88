// IPP's page overrides (PWG 5100.6): a job's "overrides", each a set of the document's pages
// and what those pages print on instead of the job's own choice: the paper (media, or
// media-col's size, source and type) and the sides. The document then prints as runs of
// consecutive pages printed alike, each rendered on its own paper and sent with its own tray,
// kind of paper and sides; each run starts a new sheet.
#pragma once

#include <pappl/pappl.h>

#include <optional>
#include <string>
#include <vector>

namespace ppm2pcl::printer_app {

// What page overrides may change, as overrides-supported lists it.
inline constexpr const char* overridable_attributes[] = {"pages", "media", "media-col", "sides"};

// The most runs that a job's overrides may make of its pages.
inline constexpr std::size_t most_page_runs = 100;

// Consecutive pages of the document printed alike.
struct PageRun {
  int first = 1;
  int last = 0;  // 0: to the document's end
  pappl_media_col_t media{};
  pappl_sides_t sides = PAPPL_SIDES_ONE_SIDED;
};

// The runs of the job's pages from `first_page` to `last_page` (0 for the document's end), where
// it has overrides, each page on the job's `media` and `sides` unless an override covers it (the
// last such override where several do); nothing where the job has none. An override that names
// paper the printer does not have, or too many runs, is a problem: nothing, with `problem` set.
std::optional<std::vector<PageRun>> page_runs(pappl_job_t* job, const pappl_media_col_t& media,
                                              pappl_sides_t sides, int first_page, int last_page,
                                              std::string* problem);

}  // namespace ppm2pcl::printer_app
