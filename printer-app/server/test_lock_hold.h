// For the tests of the watchdog and of the bounded end only, in builds made with
// PPM2PCL_TEST_HOOKS (never the release build): with PPM2PCL_TEST_HOLD_SYSTEM_LOCK=AFTER,FOR in
// its environment, the server's main loop holds the system's lock AFTER seconds after its start
// for FOR seconds, as a deadlock holds it, with its first printer's turn in the list.
#pragma once

#include <pappl/pappl.h>

namespace ppm2pcl::printer_app {

// Sets the hold up where the build and the environment ask for it; nothing otherwise.
void hold_system_lock_for_tests(pappl_system_t* system);

}  // namespace ppm2pcl::printer_app
