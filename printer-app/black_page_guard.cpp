/*
 * Keeps a copy of the page header last noted on this thread, and hands it out only while that page
 * is one-bit black.
 */
#include "black_page_guard.h"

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
  // The old header stays, hidden by the flag.
  black_1 = false;
}

const cups_page_header2_t* client_black_page() {
  return black_1 ? &client_header : nullptr;
}

}  // namespace ppm2pcl::printer_app
