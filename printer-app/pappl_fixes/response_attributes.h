// The attributes that a call of PAPPL's adds to an IPP message, for the stand-ins that mend what
// PAPPL 1.3.1 writes there: the message's last attribute before the call, and afterwards the
// attribute of a name that came after it (in Get-Printers, the printer just added, not one
// before it).
#pragma once

#include <cups/ipp.h>

namespace ppm2pcl::printer_app {

// The last attribute of `ipp`, or nullptr for none.
ipp_attribute_t* last_attribute(ipp_t* ipp);

// The attribute named `name` that comes after `before` (from the start where it is nullptr),
// the last of them where several do; nullptr for none.
ipp_attribute_t* attribute_added_after(ipp_t* ipp, ipp_attribute_t* before, const char* name);

}  // namespace ppm2pcl::printer_app
