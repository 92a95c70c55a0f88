// JPEG and PNG from clients (phones, photo programs) go through PAPPL's own image filters,
// which scale and place them. PAPPL 1.3.1's PNG filter never ends on a damaged file: its error
// handler jumps to code that calls png_read_end, which fails and jumps back, for ever (PAPPL
// pull request #398, fixed after 1.3.1). The job stays "processing", a core writes the same
// error to the log, and every later job of the printer waits. An image larger than PAPPL's
// limits takes the same path. So every JPEG and PNG is checked first (image_checks.h): whole,
// and within limits that PAPPL is given too. A damaged or oversized image ends its own job at
// once, with a message that names it and the cause; a sound one goes on to PAPPL's filter.
// Drop the PNG check once PAPPL's filter ends on damaged files.
// PAPPL 1.3.1 and 1.4.9 have the fault; 1.4.10 mends it (#397, #398), and there the PNG check
// is not put in front (fault_present).
#pragma once

#include <pappl/pappl.h>

namespace ppm2pcl::printer_app {

// Sets the system's image limits and puts the checks in front of PAPPL's JPEG and PNG filters.
// Call it after the state is loaded, whose limits it replaces.
void check_images_first(pappl_system_t* system);

}  // namespace ppm2pcl::printer_app
