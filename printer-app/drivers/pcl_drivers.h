// The printer application's drivers: "pcl5c", a generic PCL 5 colour laser, and "pcl5e", a
// generic monochrome PCL 5e laser. Each names the media (the PWG names of ppm2pcl's papers, with
// margins of 1/6 inch), the trays, the resolutions (draft at 300 dpi, normal and high at 600),
// the sides and the colour modes that PAPPL offers to clients, and the raster types it takes:
// sRGB and sGray of 8 bits for pcl5c; black of 1 bit besides for pcl5e, which prints
// monochrome only, the 1-bit job of ppm2pcl -mono.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "drivers/driver_table.h"

namespace ppm2pcl::printer_app {

inline constexpr const char* native_format = "application/vnd.hp-pcl";

// Fills `data` (PAPPL has cleared it) for `driver`, with the raster callbacks set. Returns false,
// with `problem` set, where the data would not pass PAPPL's own checks.
bool fill_driver_data(pappl_pr_driver_data_t* data, const PrinterDriver& driver,
                      std::string* problem);

// The checks that PAPPL 1.3.1 makes of driver data and then ignores: every ready medium has a
// source and a type of the lists, a size of the media list and at least the margins, pages per
// minute and raster types are set. Returns false, with `problem` set, for the first that fails.
bool driver_data_is_valid(const pappl_pr_driver_data_t& data, std::string* problem);

// The autoadd callback, for a device whose IEEE 1284 ID has PCL among its commands: the colour
// driver where its model names a colour printer, the monochrome one where it does not; nullptr
// for any other.
const char* pick_driver(const char* device_info, const char* device_uri, const char* device_id,
                        void* data);

}  // namespace ppm2pcl::printer_app
