/*
 * Builds the complete new list of collections first, crossing each untyped entry with the driver's
 * media types, and only then overwrites the database attribute. Until that point the response is
 * unchanged, so every early return leaves PAPPL's answer intact.
 */
#include "pappl_fixes/untyped_media_database.h"

#include <vector>

#include "pappl_fixes/response_attributes.h"

namespace ppm2pcl::printer_app {

void list_media_types_in_database(pappl_printer_t* printer, ipp_t* response,
                                  ipp_attribute_t* before) {
  ipp_attribute_t* database = attribute_added_after(response, before, "media-col-database");
  if (database == nullptr) {
    return;
  }
  pappl_pr_driver_data_t data;
  if (papplPrinterGetDriverData(printer, &data) == nullptr || data.num_type < 1) {
    return;
  }
  std::vector<ipp_t*> entries;
  for (int index = 0; index < ippGetCount(database); ++index) {
    ipp_t* entry = ippGetCollection(database, index);
    if (entry == nullptr) {
      continue;
    }
    // An entry that already names its type is copied once, not multiplied: with 3 types, one typed
    // and two untyped entries give 1 + 2 * 3 = 7.
    if (ippFindAttribute(entry, "media-type", IPP_TAG_ZERO) != nullptr) {
      entries.push_back(ippNew());
      ippCopyAttributes(entries.back(), entry, 0, nullptr, nullptr);
      continue;
    }
    for (int type = 0; type < data.num_type; ++type) {
      entries.push_back(ippNew());
      ippCopyAttributes(entries.back(), entry, 0, nullptr, nullptr);
      ippAddString(entries.back(), IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-type", nullptr,
                   data.type[type]);
    }
  }
  // Without this, entries[0] below would not exist.
  if (entries.empty()) {
    return;
  }
  // The new entries in place of PAPPL's: the attribute keeps one value while the rest go.
  ippSetCollection(response, &database, 0, entries[0]);
  if (ippGetCount(database) > 1) {
    ippDeleteValues(response, &database, 1, ippGetCount(database) - 1);
  }
  // Each index equals the current count, so every call appends one value; the order of sizes is
  // kept, with a size's types side by side.
  for (std::size_t index = 1; index < entries.size(); ++index) {
    ippSetCollection(response, &database, static_cast<int>(index), entries[index]);
  }
  // The attribute holds its own reference to each collection, so this drops only the one from
  // ippNew.
  for (ipp_t* entry : entries) {
    ippDelete(entry);
  }
}

}  // namespace ppm2pcl::printer_app
