// The printer application's system: PAPPL's server with the options of its main loop
// (-o server-port=N, listen-hostname=..., spool-directory=..., log-file=..., log-level=...,
// server-options=...) and one of its own, -o state-file=PATH, where the printers are kept. The
// system knows the pcl5c and pcl5e drivers, takes portable maps and PCL by their first bytes, and
// has PDF and PostScript rendered by Ghostscript.
#pragma once

#include <pappl/pappl.h>

#include "drivers/driver_table.h"
#include "version.h"

namespace ppm2pcl::printer_app {

inline constexpr const char* application_name = "ppm2pcl-printer-app";
inline constexpr const char* application_version = PPM2PCL_VERSION;
// What the header of every web page shows, at its left: the application and its version.
inline constexpr const char* header_title = "ppm2pcl printer application " PPM2PCL_VERSION;
// Every web page of PAPPL 1.3.1 needs a footer: without one, they crash.
inline constexpr const char* footer_html =
    "ppm2pcl printer application: exact, compact PCL 5 Color raster for colour lasers.";

// The main loop's system callback.
pappl_system_t* make_system(int num_options, cups_option_t* options, void* data);

// The main loop's driver callback: fills the data of a driver of the table, and refuses a
// printer where the data would not pass PAPPL's checks.
bool make_driver(pappl_system_t* system, const char* driver_name, const char* device_uri,
                 const char* device_id, pappl_pr_driver_data_t* driver_data,
                 ipp_t** driver_attributes, void* data);

// The drivers that the main loop offers, those of the driver table (drivers/driver_table.h).
pappl_pr_driver_t* drivers();

}  // namespace ppm2pcl::printer_app
