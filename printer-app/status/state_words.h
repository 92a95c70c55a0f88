// The printer's state and its state reasons in the words of a person at the printer: "A door is
// open", "Tray 2 is out of paper", for the printer's web page.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

namespace ppm2pcl::printer_app {

// "Idle", "Printing" or "Stopped".
std::string state_words(ipp_pstate_t state);

// A sentence for each of the printer's state reasons, in the order of their bits, with the trays
// that a reason of paper concerns (printer_status.h) where the printer named them.
std::vector<std::string> reason_sentences(pappl_printer_t* printer);

}  // namespace ppm2pcl::printer_app
