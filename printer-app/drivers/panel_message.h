// Identify-Printer with the action "display": a short PJL job that shows a message on the
// printer's panel (@PJL RDYMSG DISPLAY = "…"), which stays there until the next job of the
// printer application clears it. The message comes from the client, so it is reduced to what
// cannot be a PJL command first: printable ASCII without the double quote, at most 16
// characters, what a LaserJet's panel shows on a line.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <string_view>

namespace ppm2pcl::printer_app {

inline constexpr std::size_t longest_panel_message = 16;

// The PJL job that shows `message` (a client's text, made harmless here); for an empty message,
// the PJL job that gives the panel back its own ready message.
std::string panel_message_job(std::string_view message);

// The driver's identify callback.
void identify_printer(pappl_printer_t* printer, pappl_identify_actions_t actions,
                      const char* message);

// Before a job goes to `device`: where identify left a message on the job's printer, the PJL
// job that clears it. Returns false where the device did not take it.
bool clear_panel_message(pappl_job_t* job, pappl_device_t* device);

}  // namespace ppm2pcl::printer_app
