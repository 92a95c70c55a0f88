// PAPPL's media-col-database lists each paper size with its margins and no media-type (1.3.1 and
// 1.4.9 alike), so a client that reads the database finds no kind of paper to choose from. This
// lists each size once for each kind of paper that the driver has (plain paper, card, labels,
// ...), in a printer's attributes as PAPPL has just added them (printer_attribute_mends.cpp).
// No release mends it yet. Drop it once PAPPL lists the types in the database.
#pragma once

#include <pappl/pappl.h>

namespace ppm2pcl::printer_app {

// Gives each entry of the media-col-database that PAPPL added to `response` after `before`, and
// that names no media-type, one entry for each of the printer's media types.
void list_media_types_in_database(pappl_printer_t* printer, ipp_t* response,
                                  ipp_attribute_t* before);

}  // namespace ppm2pcl::printer_app
