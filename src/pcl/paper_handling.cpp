/*
 * Looks keywords up by exact, case-sensitive match; the two `_to_send` functions wrap those
 * lookups and drop the default choice unless `named` is set.
 */
#include "pcl/paper_handling.h"

namespace ppm2pcl {

const MediaType* media_type_named(std::string_view keyword) {
  for (const MediaType& type : media_types) {
    if (keyword == type.keyword) {
      return &type;
    }
  }
  return nullptr;
}

bool output_bin_named(std::string_view keyword, OutputBin* bin) {
  if (keyword == "face-down") {
    *bin = OutputBin::face_down;
  } else if (keyword == "face-up") {
    *bin = OutputBin::face_up;
  } else {
    // `*bin` keeps the caller's value here.
    return false;
  }
  return true;
}

const MediaType* media_type_to_send(std::string_view keyword, bool named) {
  // The condition groups as (not stationery || named), so unnamed "stationery" yields nullptr
  // without a lookup.
  return keyword != "stationery" || named ? media_type_named(keyword) : nullptr;
}

OutputBin output_bin_to_send(std::string_view keyword, bool named) {
  OutputBin bin = OutputBin::printer_default;
  if (!output_bin_named(keyword, &bin) || (bin == OutputBin::face_down && !named)) {
    return OutputBin::printer_default;
  }
  return bin;
}

}  // namespace ppm2pcl
