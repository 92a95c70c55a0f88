/*
 * Both functions walk a message with ippFirstAttribute and ippNextAttribute, which move the
 * message's own cursor, so calling either inside another such walk of the same message would
 * disturb it.
 */
#include "pappl_fixes/response_attributes.h"

#include <cstring>

namespace ppm2pcl::printer_app {

ipp_attribute_t* last_attribute(ipp_t* ipp) {
  ipp_attribute_t* last = nullptr;
  for (ipp_attribute_t* attribute = ippFirstAttribute(ipp); attribute != nullptr;
       attribute = ippNextAttribute(ipp)) {
    last = attribute;
  }
  return last;
}

ipp_attribute_t* attribute_added_after(ipp_t* ipp, ipp_attribute_t* before, const char* name) {
  ipp_attribute_t* found = nullptr;
  bool past = before == nullptr;
  for (ipp_attribute_t* attribute = ippFirstAttribute(ipp); attribute != nullptr;
       attribute = ippNextAttribute(ipp)) {
    if (past && ippGetName(attribute) != nullptr && std::strcmp(ippGetName(attribute), name) == 0) {
      found = attribute;
    }
    // Updated after the name test, so `before` itself is not returned even when it bears the name.
    past = past || attribute == before;
  }
  return found;
}

}  // namespace ppm2pcl::printer_app
