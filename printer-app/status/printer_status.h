// What the printer says of itself: its state reasons and its supplies, for the printer's
// attributes (printer-state-reasons, printer-supply) and its web page.
//
// A printer is asked while it is idle, when a client asks for its attributes, and at most once a
// second; one that did not answer is asked again after half a minute. A network printer's alert
// table is read first by SNMP of our own, with a short wait; a printer that answers it, and one
// on USB or found by DNS-SD, is then asked for its state and supplies with PAPPL's own queries
// (papplDeviceGetStatus, papplDeviceGetSupplies), which hold the printer's device until they
// end. A printer that answers nothing, and one that reports no supplies, shows its four toners
// with their levels unknown: no level is made up.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

namespace ppm2pcl::printer_app {

// The driver's status callback.
bool update_printer_status(pappl_printer_t* printer);

// The trays, by the printer's names for them, that a reason of paper (media-empty, media-low,
// media-needed, input-tray-missing) of the printer's last status concerns: "Tray 2", or "" where
// the printer named none.
std::string trays_of_reason(int printer_id, pappl_preason_t reason);

// Whether the printer's last status, as the driver reported it, had its door open.
bool reports_door_open(int printer_id);

// The host that a device URI names for SNMP (socket, snmp, ipp and ipps URIs), or "".
std::string snmp_host_of(const char* device_uri);

// The supplies of a laser that says nothing of them: black, cyan, magenta and yellow toner, or
// black alone for a monochrome one, each of level -1.
std::vector<pappl_supply_t> unknown_toners(bool monochrome);

}  // namespace ppm2pcl::printer_app
