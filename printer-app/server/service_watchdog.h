// The server under systemd's watchdog, and a bounded end.
//
// Where systemd asks for a watchdog (WATCHDOG_USEC, and WATCHDOG_PID naming this process where
// it is set), a thread of the server takes and releases the system's lock for writing (a lookup
// of a resource that is not there), and tells systemd WATCHDOG=1 on $NOTIFY_SOCKET each time it
// got the lock within a third of the watchdog's time. A server whose locks no longer turn, as in
// a deadlock, stops telling, and systemd restarts it; its printers come back from the state file.
//
// PAPPL ends its server on SIGTERM or SIGINT from its main loop, which a held lock can stop for
// ever. So the program stands behind PAPPL's handler of the two signals: after PAPPL's, it sets
// an alarm, and a server that has not ended when the alarm rings ends by it.
#pragma once

#include <pappl/pappl.h>

#include <chrono>

namespace ppm2pcl::printer_app {

// How long a server may take to end after SIGTERM, at most.
inline constexpr std::chrono::seconds stop_limit{15};

// Starts the watchdog's thread where systemd asks for one, and, once the main loop runs, stands
// behind PAPPL's handlers of SIGTERM and SIGINT.
void watch_over_service(pappl_system_t* system);

}  // namespace ppm2pcl::printer_app
