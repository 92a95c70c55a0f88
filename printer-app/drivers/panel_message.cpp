/*
 * Puts a short text on a printer's panel and takes it off again ahead of a later job.
 * identify_printer sends the PJL job and notes the printer's id in printers_showing;
 * clear_panel_message removes the id and sends the same kind of job with an empty text. shown_lock
 * guards that set and is not held during a device write.
 */
#include "drivers/panel_message.h"

#include <mutex>
#include <set>

#include "pcl/pjl_job.h"

namespace ppm2pcl::printer_app {

namespace {

constexpr std::string_view universal_exit = "\x1b%-12345X";
constexpr const char* default_message = "IDENTIFY";

std::mutex shown_lock;
std::set<int> printers_showing;  // the ids of printers that show a message of identify

bool write_all(pappl_device_t* device, const std::string& bytes) {
  // A short write counts as a failure, as does a negative result, which cannot equal the size.
  const bool written =
      papplDeviceWrite(device, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  papplDeviceFlush(device);
  return written;
}

}  // namespace

std::string panel_message_job(std::string_view message) {
  const std::string shown = harmless_job_name(message).substr(0, longest_panel_message);
  return std::string(universal_exit) + "@PJL\n@PJL RDYMSG DISPLAY = \"" + shown + "\"\n" +
         std::string(universal_exit);
}

void identify_printer(pappl_printer_t* printer, pappl_identify_actions_t actions,
                      const char* message) {
  if ((actions & PAPPL_IDENTIFY_ACTIONS_DISPLAY) == 0) {
    return;
  }
  // An empty text would give the panel back its ready message, so null and "" both become
  // IDENTIFY.
  const std::string job =
      panel_message_job(message != nullptr && *message != '\0' ? message : default_message);
  pappl_device_t* device = papplPrinterOpenDevice(printer);
  if (device == nullptr) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_WARN,
                    "The printer is busy or cannot be reached: no message on its panel.");
    return;
  }
  if (write_all(device, job)) {
    // Noted only after a full write, and before the device is closed.
    const std::lock_guard guard(shown_lock);
    printers_showing.insert(papplPrinterGetID(printer));
  }
  papplPrinterCloseDevice(printer);
}

bool clear_panel_message(pappl_job_t* job, pappl_device_t* device) {
  const int printer = papplPrinterGetID(papplJobGetPrinter(job));
  {
    const std::lock_guard guard(shown_lock);
    // Nothing was noted for this printer, so the device is left untouched.
    if (printers_showing.erase(printer) == 0) {
      return true;
    }
  }
  return write_all(device, panel_message_job(""));
}

}  // namespace ppm2pcl::printer_app
