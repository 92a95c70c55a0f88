// PAPPL 1.3.1 advertises a printer on DNS-SD when the server starts and when its web form adds
// one, but not when IPP Create-Printer makes it, which is what the add and autoadd sub-commands
// send: phones and laptops found such a printer only after a restart (1.4 advertises it on every
// path). Once PAPPL has made a printer in a running server (printer_creation_mends.cpp), this sets
// the printer's DNS-SD name to the name it has, which advertises it under the printer's own lock
// with the record that a restart gives. What Create-Printer sets afterwards (the location)
// PAPPL's own setters advertise again.
// PAPPL 1.3.1 has the fault; 1.4.0 mended it, and it is off on 1.4.9. Drop it once the program
// no longer runs on 1.3.
#pragma once

#include <pappl/pappl.h>

namespace ppm2pcl::printer_app {

void advertise_new_printer(pappl_system_t* system, pappl_printer_t* printer);

}  // namespace ppm2pcl::printer_app
