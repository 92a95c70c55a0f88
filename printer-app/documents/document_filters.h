// The documents that the printer application converts itself, besides the raster that PAPPL
// hands to the raster driver: PDF and PostScript, which Ghostscript renders on the job's media
// at the job's resolution (only the pages of page-ranges, in grey for a monochrome job), and
// portable maps (PPM, PGM, PBM), read as ppm2pcl -multipage reads them. Either way the pages go
// out as the raster driver writes them, with collated copies of a document rendered once.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>

namespace ppm2pcl::printer_app {

inline constexpr const char* portable_map_format = "image/x-portable-anymap";

// The print-rendering-intent values that the render of PDF and PostScript honours besides
// "auto", in the order of Ghostscript's -dRenderIntent numbers.
inline constexpr const char* rendering_intents[] = {"perceptual", "relative", "saturation",
                                                    "absolute"};

// The MIME callback: the format of a document that PAPPL cannot tell, from its first bytes: a
// portable map (P1 to P6), or a PCL job (a reset or a universal exit); nullptr for others.
const char* document_format(const unsigned char* header, std::size_t size, void* data);

// The MIME filters from PDF and PostScript, and from portable maps, to the printer's language.
bool print_rendered_document(pappl_job_t* job, pappl_device_t* device, void* data);
bool print_portable_map(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace ppm2pcl::printer_app
