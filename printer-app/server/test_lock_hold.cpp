/*
 * Where test hooks are built in, a one-shot timer makes the main loop sleep inside a walk of the
 * printers.
 */
#include "server/test_lock_hold.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace ppm2pcl::printer_app {

#if defined(PPM2PCL_TEST_HOOKS)

namespace {

int hold_seconds = 0;

bool hold(pappl_system_t* system, void*) {
  // The system's lock is held while each printer is handed over.
  papplSystemIteratePrinters(
      system,
      [](pappl_printer_t*, void*) {
        std::this_thread::sleep_for(std::chrono::seconds(hold_seconds));
        // Later printers then pass without a wait, so the hold is not multiplied by their number.
        hold_seconds = 0;
      },
      nullptr);
  return false;
}

}  // namespace

void hold_system_lock_for_tests(pappl_system_t* system) {
  const char* setting = std::getenv("PPM2PCL_TEST_HOLD_SYSTEM_LOCK");
  int after = 0;
  // Both numbers are needed: "5" alone sets no timer.
  if (setting == nullptr || std::sscanf(setting, "%d,%d", &after, &hold_seconds) != 2) {
    return;
  }
  papplSystemAddTimerCallback(system, std::time(nullptr) + after, 0, hold, nullptr);
}

#else

void hold_system_lock_for_tests(pappl_system_t*) {}

#endif

}  // namespace ppm2pcl::printer_app
