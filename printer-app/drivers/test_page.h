// The printer's test page: test_page.ps (colour bars, a grey ramp, a frame on the edge of the
// printable area with its margins written out, and the printer's name, resolution, paper and
// tray), which the build puts into the program. The test page callback writes it to a file with
// the printer's facts in front, and PAPPL prints that as a PostScript job, through the same
// render as any document.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <string_view>

namespace ppm2pcl::printer_app {

extern const std::string_view test_page_source;

// The test page with these facts of the printer put in, as PostScript strings.
std::string test_page(std::string_view printer_name, std::string_view paper, std::string_view tray);

// The driver's test page callback: writes the printer's test page to a file of PAPPL's temporary
// folder, and returns its name in `buffer`; nullptr where it cannot be written.
const char* write_test_page(pappl_printer_t* printer, char* buffer, std::size_t size);

}  // namespace ppm2pcl::printer_app
