// How the pages of a PDF are shared out between two Ghostscript runs that render them by turns:
// the first run takes the first, third, fifth... page that prints, the second the others, so
// that both cores of a machine render while the conversion reads the pages in order.
//
// Only a PDF is shared. Ghostscript finds each page of a PDF on its own, so a run that renders
// every other page makes those pages exactly as a run of the whole document does. A PostScript
// document is a program whose every page may depend on the ones before: each run would have to
// interpret the whole of it, and it is rendered by one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ppm2pcl {

// The most pages of a page list that is shared out page by page; a longer list is rendered by
// one run.
inline constexpr int most_shared_pages = 4096;

// Whether `document` (a file name) is a PDF: "%PDF-" within its first 1024 bytes, where
// readers of PDF look for it.
bool is_pdf_file(const std::string& document);

// The processor cores that this process may run on.
int usable_cores();

// How many Ghostscript runs render a PDF that can be shared: 2 where the process may run on two
// cores or more, 1 otherwise. The environment's PPM2PCL_GHOSTSCRIPT_RUNS, 1 or 2, stands over
// that: a loaded machine keeps to one run, and the tests take the path of two on any machine.
int ghostscript_runs();

// The pages that `page_list` ("1-3,5,7-", as page_ranges_text writes it) prints, in order; an
// empty list for every page of the document. Nothing where the pages cannot be listed before
// the document is read (an open end, as in "7-"), or there are more than most_shared_pages.
std::optional<std::vector<int>> listed_pages(const std::string& page_list);

// Ghostscript's PageList for run `run` (0 or 1) of the two: every other one of `pages`, from
// the one at `run`; for every page (an empty `pages`), "odd" for the first and "even" for the
// second.
std::string shared_page_list(const std::vector<int>& pages, int run);

// How many of the pages of run `run` a document of `page_count` pages has.
int shared_page_count(const std::vector<int>& pages, int run, int page_count);

}  // namespace ppm2pcl
