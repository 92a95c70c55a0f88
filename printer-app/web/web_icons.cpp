#include "web/web_icons.h"

#include "drivers/printer_icons.h"

namespace ppm2pcl::printer_app {

void serve_web_icons(pappl_system_t* system) {
  // PAPPL keeps the first resource of a path and adds its own at the start of the main loop.
  papplSystemRemoveResource(system, "/navicon.png");
  papplSystemRemoveResource(system, "/favicon.png");
  papplSystemAddResourceData(system, "/navicon.png", "image/png", printer_icons[0].data,
                             printer_icons[0].size);
  papplSystemAddResourceData(system, "/favicon.png", "image/png", printer_icons[1].data,
                             printer_icons[1].size);
}

}  // namespace ppm2pcl::printer_app
