// The icons of the web pages' header (/navicon.png) and of the browser's tab (/favicon.png):
// the project's colour laser, from the same drawing as the printer's icons, in place of PAPPL's
// placeholder.
#pragma once

#include <pappl/pappl.h>

namespace ppm2pcl::printer_app {

// Serves them; before the system runs, so that PAPPL's own are not.
void serve_web_icons(pappl_system_t* system);

}  // namespace ppm2pcl::printer_app
