/*
 * Parses a list of page ranges into sorted ranges with gaps between them, writes such a list back
 * as text, and answers whether a page is in it or past its end. The last answer looks at the final
 * range alone, so it depends on the order that parsing leaves.
 */
#include "page_ranges.h"

#include <algorithm>
#include <charconv>

namespace ppm2pcl {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

// A page number of 1 to 2147483647, digits only.
std::optional<int> page_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that is no digit, so "3x" fails on `end`. A number too
  // large for an int fails on `error`, and a minus sign, which from_chars accepts, on the value.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 1) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::vector<PageRange>> parse_page_ranges(std::string_view text) {
  std::vector<PageRange> ranges;
  for (;;) {
    const std::size_t comma = text.find(',');
    // Without a comma the count is npos and the item is all the remaining text. An empty item, as
    // in "1,,3", fails as a page number.
    const std::string_view item = trimmed(text.substr(0, comma));
    const std::size_t dash = item.find('-');
    PageRange range;
    if (dash == std::string_view::npos) {
      const std::optional<int> page = page_number(item);
      if (!page) {
        return std::nullopt;
      }
      range = {*page, *page};
    } else {
      const std::optional<int> first = page_number(trimmed(item.substr(0, dash)));
      const std::string_view end = trimmed(item.substr(dash + 1));
      // "5-" runs to open_end, while "-5" fails because its first page is empty.
      const std::optional<int> last = end.empty() ? open_end : page_number(end);
      if (!first || !last || *last < *first) {
        return std::nullopt;
      }
      range = {*first, *last};
    }
    ranges.push_back(range);
    if (comma == std::string_view::npos) {
      break;
    }
    text.remove_prefix(comma + 1);
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const PageRange& a, const PageRange& b) { return a.first < b.first; });
  std::vector<PageRange> merged;
  for (const PageRange& range : ranges) {
    // The test for open_end comes first because adding 1 to it would overflow. The 1 also joins
    // neighbours: "5-7,1-3,4" becomes 1-7.
    if (!merged.empty() &&
        (merged.back().last == open_end || range.first <= merged.back().last + 1)) {
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

std::string page_ranges_text(const std::vector<PageRange>& ranges) {
  std::string text;
  for (const PageRange& range : ranges) {
    if (!text.empty()) {
      text += ',';
    }
    text += std::to_string(range.first);
    if (range.last == open_end) {
      text += '-';
    } else if (range.last != range.first) {
      text += '-' + std::to_string(range.last);
    }
  }
  return text;
}

bool in_page_ranges(const std::vector<PageRange>& ranges, int page) {
  return ranges.empty() ||
         std::any_of(ranges.begin(), ranges.end(), [page](const PageRange& range) {
           return range.first <= page && page <= range.last;
         });
}

bool past_page_ranges(const std::vector<PageRange>& ranges, int page) {
  // The final range holds the highest page, so for "1,3,5-7" this turns true at page 7. An empty
  // list means every page and is never past.
  return !ranges.empty() && ranges.back().last <= page;
}

}  // namespace ppm2pcl
