// The printer application's drivers, one entry each. A driver is its name (what the add
// sub-command and the web form choose), the make and model that clients see, the IEEE 1284
// device ID that PAPPL offers for it, and what the conversion writes for it. pcl_drivers.h fills
// PAPPL's driver data from an entry, the server offers every entry to the main loop, and autoadd
// picks among them; a new driver is a new entry here.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <iterator>

namespace ppm2pcl::printer_app {

struct PrinterDriver {
  const char* name;
  const char* description;
  const char* device_id;
  // The printer prints black only: the 1-bit job of ppm2pcl -mono, from every page.
  bool monochrome;
  // The printer speaks PCL XL (PCL 6): the job of ppm2pcl -pclxl, in place of PCL 5.
  bool pclxl;
};

inline constexpr PrinterDriver printer_drivers[] = {
    {"pcl5c", "Generic PCL 5 Color Laser",
     "MFG:Generic;MDL:PCL 5 Color Laser;CMD:PCL,PJL;CLS:PRINTER;DES:Generic PCL 5 Color Laser;",
     false, false},
    {"pcl5e", "Generic PCL 5e Laser",
     "MFG:Generic;MDL:PCL 5e Laser;CMD:PCL,PJL;CLS:PRINTER;DES:Generic PCL 5e Laser;", true, false},
    {"pclxl", "Generic PCL 6 (PCL XL) Color Laser",
     "MFG:Generic;MDL:PCL 6 Color Laser;CMD:PCLXL,PJL;CLS:PRINTER;DES:Generic PCL 6 (PCL XL) Color "
     "Laser;",
     false, true},
    {"pclxl-mono", "Generic PCL 6 (PCL XL) Laser",
     "MFG:Generic;MDL:PCL 6 Laser;CMD:PCLXL,PJL;CLS:PRINTER;DES:Generic PCL 6 (PCL XL) Laser;",
     true, true},
};
inline constexpr std::size_t driver_count = std::size(printer_drivers);

// The driver of that name, or nullptr for none of ours.
const PrinterDriver* driver_named(const char* name);

// The driver that the printer has, or nullptr where it has none of ours.
const PrinterDriver* driver_of(pappl_printer_t* printer);

}  // namespace ppm2pcl::printer_app
