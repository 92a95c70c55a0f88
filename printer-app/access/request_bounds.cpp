/*
 * Measures an IPP request against fixed bounds and drops repeated names from its
 * requested-attributes. The two functions keep no state and need nothing of each other. The first
 * only reads the request and returns the reason for a refusal, the second edits the request in
 * place.
 */
#include "access/request_bounds.h"

#include <string_view>
#include <unordered_set>
#include <vector>

namespace ppm2pcl::printer_app {

std::optional<std::string> oversized_request(ipp_t* request) {
  std::size_t attributes = 0;
  std::size_t values = 0;
  for (ipp_attribute_t* attribute = ippFirstAttribute(request); attribute != nullptr;
       attribute = ippNextAttribute(request)) {
    ++attributes;
    // An attribute adds all its values, so a single attribute with 10001 of them passes the first
    // bound and is refused by the second.
    values += static_cast<std::size_t>(ippGetCount(attribute));
  }
  if (attributes > max_request_attributes) {
    return "the request has " + std::to_string(attributes) + " attributes, more than the " +
           std::to_string(max_request_attributes) + " that a request may have";
  }
  if (values > max_request_values) {
    return "the request has " + std::to_string(values) + " values, more than the " +
           std::to_string(max_request_values) + " that a request may have";
  }
  // The counts say nothing of how long the values are, so the encoded size has its own bound;
  // exactly 1048576 bytes still pass.
  const std::size_t bytes = ippLength(request);
  if (bytes > max_request_bytes) {
    return "the request's attributes take " + std::to_string(bytes) + " bytes, more than the " +
           std::to_string(max_request_bytes) + " that a request may take";
  }
  return std::nullopt;
}

void remove_repeated_requests(ipp_t* request) {
  ipp_attribute_t* requested = ippFindAttribute(request, "requested-attributes", IPP_TAG_KEYWORD);
  const int count = requested != nullptr ? ippGetCount(requested) : 0;
  if (count < 2) {
    return;
  }
  std::unordered_set<std::string_view> seen;
  // Copies, because ippSetString below replaces strings of the very attribute that the names come
  // from.
  std::vector<std::string> kept;
  for (int index = 0; index < count; ++index) {
    const char* name = ippGetString(requested, index, nullptr);
    if (name != nullptr && seen.insert(name).second) {
      kept.emplace_back(name);
    }
  }
  if (kept.size() == static_cast<std::size_t>(count)) {
    return;
  }
  // libcups's ippDeleteValues refuses to delete up to the last value, so the names that stay
  // go to the end, in their order, and the values before them are deleted.
  const int removed = count - static_cast<int>(kept.size());
  for (std::size_t index = 0; index < kept.size(); ++index) {
    // With "all, media, all, all", count is 4 and removed is 2: "all" and "media" are written to
    // places 2 and 3, then places 0 and 1 are deleted.
    ippSetString(request, &requested, removed + static_cast<int>(index), kept[index].c_str());
  }
  ippDeleteValues(request, &requested, 0, removed);
}

}  // namespace ppm2pcl::printer_app
