/*
 * Builds the PJL text around a job as strings, leaving the output to the caller. The opening and
 * closing functions put the name between quotes as given, so it must have passed through
 * harmless_job_name first.
 */
#include "pcl/pjl_job.h"

namespace ppm2pcl {

namespace {

constexpr std::string_view universal_exit = "\x1b%-12345X";

}  // namespace

std::string harmless_job_name(std::string_view name) {
  std::string harmless;
  for (const char letter : name) {
    // The limit counts the characters kept, so dropped ones use up none of the 80.
    if (harmless.size() == longest_job_name) {
      break;
    }
    if (letter >= 0x20 && letter <= 0x7E && letter != '"') {
      harmless += letter;
    }
  }
  return harmless;
}

std::string pjl_job_start(std::string_view name, int resolution) {
  std::string lines(universal_exit);
  lines += "@PJL JOB NAME=\"";
  lines += name;
  lines += "\"\n";
  // At 150 dpi, say, the line is left out and the job still opens.
  if (pjl_takes_resolution(resolution)) {
    lines += "@PJL SET RESOLUTION=" + std::to_string(resolution) + "\n";
  }
  return lines;
}

std::string pjl_job_opening(std::string_view name, int resolution) {
  return pjl_job_start(name, resolution) + "@PJL ENTER LANGUAGE=PCL\n";
}

std::string pjl_job_closing(std::string_view name) {
  std::string lines(universal_exit);
  lines += "@PJL EOJ NAME=\"";
  lines += name;
  lines += "\"\n";
  lines += universal_exit;
  return lines;
}

}  // namespace ppm2pcl
