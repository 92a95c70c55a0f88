// A panel of the printer's own page that says what state the printer is in and why, in words:
// "Stopped", "A door is open.", "Tray 2 is out of paper." PAPPL 1.3.1's page lists the reasons
// from "other" up to "toner-low" only, so never an open door, and names no tray.
#pragma once

#include <pappl/pappl.h>

namespace ppm2pcl::printer_app {

// Writes the panel into the page that `client` is being sent.
void write_state_panel(pappl_client_t* client, pappl_printer_t* printer);

}  // namespace ppm2pcl::printer_app
