// Whether the server prints raw PCL: a document of application/vnd.hp-pcl, or one that begins
// with a universal exit or a printer reset, which goes to the printer as it is. Raw PCL reaches
// the printer's file system, its defaults and its panel, so it is an administrator's choice
// (-o raw-pcl=yes), off by default; where on, it passes through the PJL screen (pjl_screen.h).
#pragma once

namespace ppm2pcl::printer_app {

void set_raw_pcl_allowed(bool allowed);
bool raw_pcl_allowed();

// Why a raw PCL document is refused, in the user's words.
inline constexpr const char* raw_pcl_refusal =
    "raw PCL is not printed: the server's administrator allows it with -o raw-pcl=yes";

}  // namespace ppm2pcl::printer_app
