// A printer without colour lists srgb_8 among the PWG and Apple raster types it takes, as many
// clients send sRGB whatever the printer, but PAPPL 1.3.1 aborts every page of more than 8 bits
// a pixel on such a printer ("Unsupported raster data seen", and the job says only "Job
// aborted."). The watch of the raster stream (silent_raster_aborts.cpp) hands each page header
// that PAPPL reads on its thread here: an sRGB page of 8 bits a colour, on a printer without
// colour, is handed to PAPPL as the 8-bit grey page that it makes, and its lines are read as
// that grey (the program's cupsRasterReadPixels), each pixel by the weights with which
// Ghostscript turns a document's colours to grey (30 % red, 59 % green, 11 % blue).
// PAPPL 1.3.1, 1.4.9, 1.4.10 and 1.4.11 have the fault; no release mends it yet. Drop it once
// PAPPL prints a colour raster page on a printer without colour.
#pragma once

#include <cups/raster.h>
#include <pappl/pappl.h>

namespace ppm2pcl::printer_app {

// The page header that PAPPL has just read from `raster` for `job`, on this thread: where it is
// a colour page for a printer without colour, it becomes the grey page that PAPPL gets, and the
// page's lines are read as grey until the next header.
void grey_colour_page(pappl_job_t* job, cups_raster_t* raster, cups_page_header2_t* header);

}  // namespace ppm2pcl::printer_app
