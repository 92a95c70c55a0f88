// The printer's Supplies page, in place of PAPPL 1.3.1's, which draws a level it does not know as
// an empty bar, so that four unknown toners read as four empty ones. Here a known level has its
// bar and its percentage in words, an unknown one says "unknown" and has no bar, and a waste
// toner box says how full it is.
// PAPPL 1.3.1 and 1.4.9 have the fault; no release mends it yet. Drop it once PAPPL draws an
// unknown level as unknown.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace ppm2pcl::printer_app {

// What the page says of a supply's level: "80%", "unknown", or for a waste box "10% full".
std::string level_words(const pappl_supply_t& supply);

// Serves this page at the printer's /NAME/supplies, in place of PAPPL's.
void serve_supplies_page(pappl_printer_t* printer);

}  // namespace ppm2pcl::printer_app
