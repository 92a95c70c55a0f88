// The PJL job that wraps a PCL job, as HP recommends for every job:
//
//   ESC%-12345X@PJL JOB NAME="name"        (each line ends with a line feed)
//   @PJL SET RESOLUTION=r                  (only for 300, 600 and 1200 dpi)
//   @PJL ENTER LANGUAGE=PCL
//   ... the PCL job ...
//   ESC%-12345X@PJL EOJ NAME="name"
//   ESC%-12345X
//
// ESC%-12345X is the universal exit language (UEL) command, which hands the printer back to PJL
// whatever the language before it.
#pragma once

#include <string>
#include <string_view>

namespace ppm2pcl {

// Job names are cut to this many characters, which every PJL printer takes.
inline constexpr std::size_t longest_job_name = 80;

// A user's job name reduced to what cannot be a PJL command: the printable ASCII characters
// (0x20 to 0x7E) but the double quote, which would end the name, and at most longest_job_name of
// them. Everything else is dropped, so a line break or a UEL in a name cannot start a command
// (PJL reaches the printer's file system and settings).
std::string harmless_job_name(std::string_view name);

// Whether PJL's SET RESOLUTION takes `resolution`: 300, 600 and 1200 dpi.
inline bool pjl_takes_resolution(int resolution) {
  return resolution == 300 || resolution == 600 || resolution == 1200;
}

// The lines that open the PJL job, up to the language: the job's name and its resolution. A job
// of several runs, each of which enters its own language (PCL XL's do), opens with these alone.
// `name` must already be harmless.
std::string pjl_job_start(std::string_view name, int resolution);
// The lines before the PCL job: the job's start, and the entry into PCL.
std::string pjl_job_opening(std::string_view name, int resolution);
// The lines after it.
std::string pjl_job_closing(std::string_view name);

}  // namespace ppm2pcl
