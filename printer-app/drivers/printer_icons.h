// The printer's icons (printer-icons), which the web pages and phones show: a colour laser with
// a printed sheet, PNG at 48, 128 and 512 pixels. icons/colour_laser.ps draws it (its first
// lines give the Ghostscript command that renders the PNGs), and the build puts the PNGs into
// the program.
#pragma once

#include <cstddef>

namespace ppm2pcl::printer_app {

struct IconBytes {
  const unsigned char* data;
  std::size_t size;
};

// Small (48), medium (128) and large (512), as PAPPL's driver data lists them.
extern const IconBytes printer_icons[3];

}  // namespace ppm2pcl::printer_app
