// One job at a time writes to a printer. PAPPL 1.3.1 can let a job that a client streams (PWG or
// Apple raster) start while another job of the same printer still writes to the printer's
// device, and the two jobs' bytes then mix in one connection. Every job of the application holds
// its printer's lock from its first byte to its last.
#pragma once

#include <pappl/pappl.h>

#include <mutex>

namespace ppm2pcl::printer_app {

// Waits until no other job writes to the printer of `job`, and holds it while it lives.
std::unique_lock<std::mutex> lock_printer(pappl_job_t* job);

}  // namespace ppm2pcl::printer_app
