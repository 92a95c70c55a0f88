// The raster driver: PAPPL hands it the pages of a job row by row (PWG raster and Apple raster
// from clients, JPEG and PNG from its own filters), each page with a header of its own size,
// resolution and colour space. Each page is received as received_page.h keeps it, and written
// at its end as ppm2pcl -multipage -compact -paper auto writes it. Grey pages are grey in the
// job (red = green = blue), and so is every page of a monochrome job. A page that cannot be
// printed fails the job with the cause named, and so does a client's raster page whose rows end
// early.
#pragma once

#include <pappl/pappl.h>

namespace ppm2pcl::printer_app {

bool start_raster_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool start_raster_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                       unsigned page);
bool write_raster_line(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                       unsigned y, const unsigned char* line);
bool end_raster_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                     unsigned page);
bool end_raster_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// A job in the printer's own language (raw PCL): refused unless the administrator allows raw
// PCL (raw_pcl.h); where allowed, its bytes go to the printer through the PJL screen.
bool print_native_file(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// For tesarn::stop_check: whether `job` (a pappl_job_t) has been cancelled.
bool job_cancelled(void* job);

}  // namespace ppm2pcl::printer_app
