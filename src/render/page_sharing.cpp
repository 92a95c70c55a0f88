/*
 * Tells whether a document is a PDF, how many runs to use and which pages each run takes. The
 * pages are dealt out by their position in the list, not by their number. An empty vector stands
 * for the whole document, while no vector means that the pages cannot be listed.
 */
#include "page_sharing.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "page_ranges.h"

namespace ppm2pcl {

bool is_pdf_file(const std::string& document) {
  std::FILE* file = std::fopen(document.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  char start[1024];
  const std::size_t got = std::fread(start, 1, sizeof start, file);
  std::fclose(file);
  return std::string_view(start, got).find("%PDF-") != std::string_view::npos;
}

int ghostscript_runs() {
  const char* setting = std::getenv("PPM2PCL_GHOSTSCRIPT_RUNS");
  if (setting != nullptr &&
      (std::string_view(setting) == "1" || std::string_view(setting) == "2")) {
    return *setting - '0';
  }
  return usable_cores() >= 2 ? 2 : 1;
}

int usable_cores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) {
    return 1;
  }
  return CPU_COUNT(&cores);
}

std::optional<std::vector<int>> listed_pages(const std::string& page_list) {
  std::vector<int> pages;
  if (page_list.empty()) {
    return pages;
  }
  const std::optional<std::vector<PageRange>> ranges = parse_page_ranges(page_list);
  if (!ranges) {
    return std::nullopt;
  }
  for (const PageRange& range : *ranges) {
    // A range holds last - first + 1 pages, so on its own 1-4096 is taken and 1-4097 refused,
    // before anything is added.
    if (range.last == open_end || range.last - range.first >= most_shared_pages ||
        pages.size() + static_cast<std::size_t>(range.last - range.first) >= most_shared_pages) {
      return std::nullopt;
    }
    for (int page = range.first; page <= range.last; ++page) {
      pages.push_back(page);
    }
  }
  return pages;
}

// Pages 1, 2, 3, 5 give "1,3" and "2,5". A single page would give run 1 an empty list, which
// ghostscript_arguments takes as every page; sharable_pages turns that case away.
std::string shared_page_list(const std::vector<int>& pages, int run) {
  if (pages.empty()) {
    return run == 0 ? "odd" : "even";
  }
  std::string list;
  for (std::size_t at = static_cast<std::size_t>(run); at < pages.size(); at += 2) {
    if (!list.empty()) {
      list += ',';
    }
    list += std::to_string(pages[at]);
  }
  return list;
}

int shared_page_count(const std::vector<int>& pages, int run, int page_count) {
  if (pages.empty()) {
    // Of 5 pages, run 0 has 6 / 2 = 3 and run 1 has 5 / 2 = 2; of 1 page, run 1 has none.
    return page_count > run ? (page_count - run + 1) / 2 : 0;
  }
  int shared = 0;
  for (std::size_t at = static_cast<std::size_t>(run); at < pages.size(); at += 2) {
    shared += pages[at] <= page_count ? 1 : 0;
  }
  return shared;
}

}  // namespace ppm2pcl
