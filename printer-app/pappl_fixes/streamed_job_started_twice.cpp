/*
 * Answers from the job's format and filename alone; a job with no format counts as not streamed.
 */
#include "pappl_fixes/streamed_job_started_twice.h"

#include <cstring>

namespace ppm2pcl::printer_app {

bool streamed_by_its_client(pappl_job_t* job) {
  const char* format = papplJobGetFormat(job);
  return format != nullptr && papplJobGetFilename(job) == nullptr &&
         (std::strcmp(format, "image/pwg-raster") == 0 || std::strcmp(format, "image/urf") == 0);
}

}  // namespace ppm2pcl::printer_app
