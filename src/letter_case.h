// Words that the user may write in any letter case: paper names, duplex bindings.
#pragma once

#include <cctype>
#include <string_view>

namespace ppm2pcl {

// Whether `text` is `lower_case_word` in some letter case.
inline bool equal_ignoring_case(std::string_view text, std::string_view lower_case_word) {
  if (text.size() != lower_case_word.size()) {
    return false;
  }
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (std::tolower(static_cast<unsigned char>(text[index])) != lower_case_word[index]) {
      return false;
    }
  }
  return true;
}

}  // namespace ppm2pcl
