/*
 * Remembers, separately for each thread, the last page header read from a client's raster stream
 * and whether it was black_1, so a page must be noted and asked for on the same thread.
 */
#include "drivers/client_black_pages.h"

#include <algorithm>

namespace ppm2pcl::printer_app {

namespace {

thread_local bool black_1 = false;
thread_local cups_page_header2_t client_header{};

}  // namespace

void note_client_page(const cups_page_header2_t& header) {
  black_1 = header.cupsBitsPerPixel == 1 && header.cupsColorSpace == CUPS_CSPACE_K;
  client_header = header;
}

void forget_client_pages() {
  // The header itself stays, so client_page_height still answers with the last page's rows.
  black_1 = false;
}

std::optional<cups_page_header2_t> client_black_page(const cups_page_header2_t& job_header) {
  if (!black_1) {
    return std::nullopt;
  }
  cups_page_header2_t handed = client_header;
  handed.cupsHeight = std::min(handed.cupsHeight, job_header.cupsHeight);
  return handed;
}

unsigned client_page_height() {
  return client_header.cupsHeight;
}

}  // namespace ppm2pcl::printer_app
