/*
 * Turns an sRGB page into grey in two steps: grey_colour_page rewrites the header to one byte a
 * pixel, then cupsRasterReadPixels, standing in front of libcups's, reads three bytes for each one
 * asked and weighs them into it. Both use one thread-local record, so header and lines must be
 * read on the same thread, header first.
 */
#include "pappl_fixes/colour_pages_on_grey_printers.h"

#include <dlfcn.h>

#include <cstddef>
#include <vector>

#include "drivers/received_page.h"
#include "pappl_fixes/fix_table.h"

namespace {

// The colour page of this thread that PAPPL reads as grey, where there is one.
struct GreyedPage {
  cups_raster_t* raster = nullptr;
  std::vector<unsigned char> line;  // one line of the page's colour
};

thread_local GreyedPage greyed;

bool prints_colour(pappl_job_t* job) {
  pappl_pr_driver_data_t driver{};
  papplPrinterGetDriverData(papplJobGetPrinter(job), &driver);
  return (driver.color_supported & PAPPL_COLOR_MODE_COLOR) != 0;
}

bool srgb_8(const cups_page_header2_t& header) {
  return header.cupsBitsPerColor == 8 && header.cupsBitsPerPixel == 24 &&
         header.cupsColorOrder == CUPS_ORDER_CHUNKED &&
         (header.cupsColorSpace == CUPS_CSPACE_SRGB || header.cupsColorSpace == CUPS_CSPACE_RGB);
}

}  // namespace

namespace ppm2pcl::printer_app {

void grey_colour_page(pappl_job_t* job, cups_raster_t* raster, cups_page_header2_t* header) {
  // Cleared before any return, so that a page left as it is does not inherit the conversion of the
  // one before.
  greyed.raster = nullptr;
  // Only a page that the driver takes (raster_page_problem): the line kept here has a bounded
  // size, whatever a hostile header claims.
  if (!fault_present(PapplFault::colour_pages_refused_on_grey_printers) || job == nullptr ||
      !srgb_8(*header) || raster_page_problem(*header) || prints_colour(job)) {
    return;
  }
  greyed.raster = raster;
  // Sized before the header is rewritten below, while cupsBytesPerLine still counts colour bytes.
  greyed.line.resize(header->cupsBytesPerLine);
  header->cupsColorSpace = CUPS_CSPACE_SW;
  header->cupsNumColors = 1;
  header->cupsBitsPerPixel = 8;
  header->cupsBytesPerLine = header->cupsWidth;
}

}  // namespace ppm2pcl::printer_app

extern "C" unsigned cupsRasterReadPixels(cups_raster_t* raster, unsigned char* pixels,
                                         unsigned length) {
  using read_function = unsigned (*)(cups_raster_t*, unsigned char*, unsigned);
  static const auto libcups =
      reinterpret_cast<read_function>(dlsym(RTLD_NEXT, "cupsRasterReadPixels"));
  if (libcups == nullptr) {
    return 0;
  }
  // Only a whole line is converted: with 300 bytes kept, a read of 100 matches, and one of 50 goes
  // to libcups unchanged.
  if (raster == nullptr || raster != greyed.raster || length == 0 ||
      static_cast<std::size_t>(length) * 3 != greyed.line.size()) {
    return libcups(raster, pixels, length);
  }
  const unsigned read = libcups(raster, greyed.line.data(), length * 3);
  if (read != length * 3) {
    return 0;
  }
  const unsigned char* rgb = greyed.line.data();
  for (unsigned index = 0; index < length; ++index, rgb += 3) {
    // The weights add up to 100 and the 50 rounds to nearest: white stays 255, and 200, 100, 50
    // gives 12550 / 100, cut to 125.
    pixels[index] =
        static_cast<unsigned char>((30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2] + 50) / 100);
  }
  return length;
}
