// PAPPL 1.3.1 hands a client's black_1 raster page (PWG black of 1 bit, 1 for a black dot) to
// the driver under the job's own page header (8-bit sGray at the job's resolution), but with the
// client's lines as they came: the page's packed bits at the start of each line, white after
// them, and only as many lines as the job's header has rows. Read as grey, the page would print
// as stripes of black. The watch of the raster stream (silent_raster_aborts.cpp) notes each page
// header that PAPPL reads on its thread, and the raster driver, as a page starts, takes the
// client's header for a black_1 page, cut to the rows that PAPPL hands over, and reads its lines
// as the bits that they are. Drop this once PAPPL hands black_1 pages over as they are.
// PAPPL 1.3.1 and 1.4.9 have the fault; no release mends it yet.
#pragma once

#include <cups/raster.h>

#include <optional>

namespace ppm2pcl::printer_app {

// The header of the client's page that PAPPL has just read on this thread.
void note_client_page(const cups_page_header2_t& header);
// The client's raster stream on this thread has ended.
void forget_client_pages();
// Where the page that PAPPL has last read on this thread came as black_1, its header as PAPPL
// hands the page over under `job_header`: the client's, with no more rows than the job's header;
// nothing for any other page.
std::optional<cups_page_header2_t> client_black_page(const cups_page_header2_t& job_header);
// The rows of the client's page that PAPPL has last read on this thread.
unsigned client_page_height();

}  // namespace ppm2pcl::printer_app
