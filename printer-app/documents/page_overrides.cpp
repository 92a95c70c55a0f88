/*
 * Splits a job's pages into runs that print alike. page_runs has read_override turn each
 * "overrides" collection into page ranges and settings, gathers the pages where settings may
 * change, lays the overrides over each stretch between two such pages, and joins neighbours that
 * come out the same. A refusal travels up as nullopt with `problem` set, whereas an empty vector
 * is no error.
 */
#include "documents/page_overrides.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "drivers/printer_papers.h"

namespace ppm2pcl::printer_app {

namespace {

// One override: the ranges of pages it covers, and what it sets.
struct Override {
  // Both ends are inclusive and start from 1; an override left with no range changes no page,
  // though its paper and sides are still checked.
  std::vector<std::pair<int, int>> pages;
  std::optional<pappl_media_col_t> media;  // the whole media, where media or media-col is set
  std::optional<pappl_sides_t> sides;
};

// strncpy leaves a name that fills the array without its end, so the last byte is set by hand; a
// longer name is cut. `size` must be at least 1.
void copy_name(char* target, std::size_t size, const char* value) {
  std::strncpy(target, value, size - 1);
  target[size - 1] = '\0';
}

// Sets the size of `media` to the PWG size `size`; false where the printer has no such paper.
bool set_size(pappl_media_col_t& media, pwg_media_t* size) {
  if (size == nullptr || size->pwg == nullptr || paper_of_media(size->pwg) == nullptr) {
    return false;
  }
  copy_name(media.size_name, sizeof media.size_name, size->pwg);
  media.size_width = size->width;
  media.size_length = size->length;
  return true;
}

std::optional<pappl_sides_t> sides_named(const char* keyword) {
  const std::string_view sides = keyword != nullptr ? keyword : "";
  if (sides == "one-sided") {
    return PAPPL_SIDES_ONE_SIDED;
  }
  if (sides == "two-sided-long-edge") {
    return PAPPL_SIDES_TWO_SIDED_LONG_EDGE;
  }
  if (sides == "two-sided-short-edge") {
    return PAPPL_SIDES_TWO_SIDED_SHORT_EDGE;
  }
  return std::nullopt;
}

// The override of the collection `values`, on top of the job's `media`; nothing, with `problem`
// set, where it asks for what the printer does not have.
std::optional<Override> read_override(ipp_t* values, const pappl_media_col_t& media,
                                      std::string* problem) {
  Override result;
  ipp_attribute_t* pages = ippFindAttribute(values, "pages", IPP_TAG_RANGE);
  for (int index = 0; pages != nullptr && index < ippGetCount(pages); ++index) {
    int upper = 0;
    const int lower = ippGetRange(pages, index, &upper);
    // A range such as 0-4 or 5-3 is passed over whole, not cut to fit.
    if (lower >= 1 && upper >= lower) {
      result.pages.emplace_back(lower, upper);
    }
  }
  // Messages name the override by the first page of its first usable range: 4 for the ranges 4-6
  // and 9-9, or 0 where it has none.
  const std::string which = "the override of pages " +
                            std::to_string(result.pages.empty() ? 0 : result.pages.front().first);
  if (ipp_attribute_t* keyword = ippFindAttribute(values, "media", IPP_TAG_ZERO)) {
    // Starting from the job's media keeps its source and type, as the keyword changes the size
    // alone.
    pappl_media_col_t chosen = media;
    const char* name = ippGetString(keyword, 0, nullptr);
    if (!set_size(chosen, pwgMediaForPWG(name != nullptr ? name : ""))) {
      *problem = which + " asks for paper that the printer does not have (" +
                 (name != nullptr ? name : "") + ")";
      return std::nullopt;
    }
    result.media = chosen;
  }
  if (ipp_attribute_t* collection =
          ippFindAttribute(values, "media-col", IPP_TAG_BEGIN_COLLECTION)) {
    ipp_t* col = ippGetCollection(collection, 0);
    // Where both attributes are given, media-col builds on the paper that media chose, and its own
    // size, if any, replaces that one.
    pappl_media_col_t chosen = result.media.value_or(media);
    // A size name takes precedence: media-size is not looked at where one is present.
    if (ipp_attribute_t* size_name = ippFindAttribute(col, "media-size-name", IPP_TAG_ZERO)) {
      const char* name = ippGetString(size_name, 0, nullptr);
      if (!set_size(chosen, pwgMediaForPWG(name != nullptr ? name : ""))) {
        *problem = which + " asks for paper that the printer does not have (" +
                   (name != nullptr ? name : "") + ")";
        return std::nullopt;
      }
    } else if (ipp_attribute_t* size =
                   ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
      ipp_t* dimensions = ippGetCollection(size, 0);
      const int width =
          ippGetInteger(ippFindAttribute(dimensions, "x-dimension", IPP_TAG_INTEGER), 0);
      const int length =
          ippGetInteger(ippFindAttribute(dimensions, "y-dimension", IPP_TAG_INTEGER), 0);
      if (!set_size(chosen, pwgMediaForSize(width, length))) {
        *problem = which + " asks for paper that the printer does not have (" +
                   std::to_string(width) + " by " + std::to_string(length) + " hundredths of a mm)";
        return std::nullopt;
      }
    }
    if (const char* source =
            ippGetString(ippFindAttribute(col, "media-source", IPP_TAG_ZERO), 0, nullptr)) {
      copy_name(chosen.source, sizeof chosen.source, source);
    }
    if (const char* type =
            ippGetString(ippFindAttribute(col, "media-type", IPP_TAG_ZERO), 0, nullptr)) {
      copy_name(chosen.type, sizeof chosen.type, type);
    }
    result.media = chosen;
  }
  if (ipp_attribute_t* keyword = ippFindAttribute(values, "sides", IPP_TAG_ZERO)) {
    result.sides = sides_named(ippGetString(keyword, 0, nullptr));
    if (!result.sides) {
      *problem = which + " asks for sides that the printer does not have";
      return std::nullopt;
    }
  }
  return result;
}

// Width and length need no comparing here, because set_size writes them together with the size
// name.
bool alike(const PageRun& one, const PageRun& other) {
  return one.sides == other.sides && std::strcmp(one.media.size_name, other.media.size_name) == 0 &&
         std::strcmp(one.media.source, other.media.source) == 0 &&
         std::strcmp(one.media.type, other.media.type) == 0;
}

}  // namespace

std::optional<std::vector<PageRun>> page_runs(pappl_job_t* job, const pappl_media_col_t& media,
                                              pappl_sides_t sides, int first_page, int last_page,
                                              std::string* problem) {
  ipp_attribute_t* attribute = papplJobGetAttribute(job, "overrides");
  if (attribute == nullptr || ippGetValueTag(attribute) != IPP_TAG_BEGIN_COLLECTION) {
    return std::vector<PageRun>{};
  }
  std::vector<Override> overrides;
  // The pages where a run may begin, sorted and without duplicates. Printing from page 1 with an
  // override of pages 3-5 gives 1, 3 and 6, hence the runs 1-2, 3-5 and 6 to the end.
  std::set<int> starts{std::max(first_page, 1)};
  for (int index = 0; index < ippGetCount(attribute); ++index) {
    std::optional<Override> read =
        read_override(ippGetCollection(attribute, index), media, problem);
    if (!read) {
      return std::nullopt;
    }
    for (const auto& [lower, upper] : read->pages) {
      starts.insert(lower);
      // A range open at its end may carry the largest int, where adding 1 would overflow; nothing
      // starts after such a range.
      if (upper < 1 << 30) {
        starts.insert(upper + 1);
      }
    }
    overrides.push_back(std::move(*read));
  }
  // Starts are counted before those outside the printed pages are dropped and before alike runs
  // are joined, so the runs returned may be far fewer than the count tested here.
  if (starts.size() > most_page_runs) {
    *problem = "the overrides make more than " + std::to_string(most_page_runs) + " runs of pages";
    return std::nullopt;
  }
  std::vector<PageRun> runs;
  for (auto start = starts.begin(); start != starts.end(); ++start) {
    const auto next = std::next(start);
    PageRun run{*start, next != starts.end() ? *next - 1 : 0, media, sides};
    // Dropping an early start loses no page, as first_page is a start itself: from page 5 with an
    // override of 2-8, the starts are 2, 5 and 9, and 5-8 still gets the override.
    if (run.first < first_page || (last_page > 0 && run.first > last_page)) {
      continue;
    }
    if (last_page > 0 && (run.last == 0 || run.last > last_page)) {
      run.last = last_page;
    }
    for (const Override& change : overrides) {
      // Testing the run's first page is enough, because ranges begin and end at the borders
      // between runs, not inside one.
      const bool covers = std::any_of(
          change.pages.begin(), change.pages.end(),
          [&](const auto& range) { return range.first <= run.first && run.first <= range.second; });
      if (covers) {
        // Later overrides win, separately for media and sides: one that sets sides alone keeps the
        // paper of an earlier one. Media is replaced as a whole, and it was built on the job's
        // media, so an earlier override's size does not carry into a later one that names just a
        // type.
        run.media = change.media.value_or(run.media);
        run.sides = change.sides.value_or(run.sides);
      }
    }
    // Each run starts a new sheet, so overrides of 2-3 and 4-5 with the same settings must become
    // the one run 2-5.
    if (!runs.empty() && alike(runs.back(), run) && runs.back().last == run.first - 1) {
      runs.back().last = run.last;
    } else {
      runs.push_back(run);
    }
  }
  return runs;
}

}  // namespace ppm2pcl::printer_app
