// The raster driver: PAPPL hands it the pages of a job row by row (PWG raster and Apple raster
// from clients, JPEG and PNG from its own filters), each page with a header of its own size,
// resolution and colour space. Each page is kept as a -multipage stream's page is kept (a row
// like the one above once, a row of long runs as its runs) with its colours counted, and
// written at its end as ppm2pcl -multipage -compact -paper auto writes it. Grey pages are grey
// in the job (red = green = blue), and so is every page of a monochrome job.
#pragma once

#include <pappl/pappl.h>

#include <optional>
#include <string>

namespace ppm2pcl::printer_app {

// The widest and tallest raster page that is printed, in pixels: a side of a ledger sheet at
// 1200 dpi, twice what the printer takes.
inline constexpr unsigned most_raster_side = 20400;

// Why a raster page of this header cannot be printed ("a raster page of width 0", "raster pages
// of 16 bits a pixel cannot be printed: …"), or nothing where it can.
std::optional<std::string> raster_page_problem(const cups_page_header2_t& header);

bool start_raster_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool start_raster_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                       unsigned page);
bool write_raster_line(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                       unsigned y, const unsigned char* line);
bool end_raster_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                     unsigned page);
bool end_raster_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// A job in the printer's own language (raw PCL): its bytes go to the printer unchanged.
bool print_native_file(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// For tesarn::stop_check: whether `job` (a pappl_job_t) has been cancelled.
bool job_cancelled(void* job);

}  // namespace ppm2pcl::printer_app
