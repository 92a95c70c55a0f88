/*
 * Translates between PWG names and what PCL uses, by exact, case-sensitive search of the constant
 * tables.
 */
#include "drivers/printer_papers.h"

#include <cstring>

namespace ppm2pcl::printer_app {

bool fill_medium(pappl_media_col_t& medium, const char* size_name, const char* source) {
  const pwg_media_t* size = pwgMediaForPWG(size_name);
  // Checked before `medium` is touched, so a failure leaves it as it was.
  if (size == nullptr) {
    return false;
  }
  // Clears old values and supplies the end marks that strncpy leaves out for long names.
  medium = pappl_media_col_t{};
  medium.size_width = size->width;
  medium.size_length = size->length;
  std::strncpy(medium.size_name, size_name, sizeof medium.size_name - 1);
  std::strncpy(medium.source, source, sizeof medium.source - 1);
  std::strncpy(medium.type, plain_paper, sizeof medium.type - 1);
  medium.bottom_margin = medium.top_margin = printer_margin;
  medium.left_margin = medium.right_margin = printer_margin;
  return true;
}

const Paper* paper_of_media(const char* size_name) {
  if (size_name == nullptr) {
    return nullptr;
  }
  for (const Medium& medium : printer_media) {
    if (std::strcmp(medium.pwg_name, size_name) == 0) {
      return find_paper(medium.paper);
    }
  }
  return nullptr;
}

int paper_source_code(const char* source) {
  // "auto" is not a row of printer_trays, so it needs its own test: it gives 7, while "tray-2"
  // gives 1 below.
  if (source != nullptr && std::strcmp(source, auto_select.pwg_name) == 0) {
    return auto_select.pcl_code;
  }
  for (const Tray& tray : printer_trays) {
    if (source != nullptr && std::strcmp(tray.pwg_name, source) == 0) {
      return tray.pcl_code;
    }
  }
  return 0;
}

}  // namespace ppm2pcl::printer_app
