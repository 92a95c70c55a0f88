// The pages of a document that a job prints, as a spooler asks for them ("page-ranges=1,3,5-7").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ppm2pcl {

// Pages first to last of the document, counted from 1; last is open_end for "5-".
struct PageRange {
  int first = 1;
  int last = 1;
};

inline constexpr int open_end = 0x7FFFFFFF;

// "N", "N-M" or "N-", separated by commas, with spaces allowed around each: the ranges in the
// order of the document, overlapping ones merged. Nothing where the text is not such a list, a
// page is 0 or beyond 2147483647, or a range ends before it starts.
std::optional<std::vector<PageRange>> parse_page_ranges(std::string_view text);

// The ranges as parse_page_ranges reads them and Ghostscript's PageList takes them: "1-3,5,7-".
std::string page_ranges_text(const std::vector<PageRange>& ranges);

// Whether page `page` of the document prints: always where there are no ranges.
bool in_page_ranges(const std::vector<PageRange>& ranges, int page);

// Whether no page after `page` prints.
bool past_page_ranges(const std::vector<PageRange>& ranges, int page);

}  // namespace ppm2pcl
