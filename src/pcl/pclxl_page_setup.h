// The page setup of a PCL XL page, from the same placement as a PCL 5 page's (page_placement.h):
// the sheet as PCL XL's MediaSize names it, the orientation, the tray as its MediaSource names
// it, the kind of paper, the output bin as MediaDestination names it, and in a duplex job the
// binding and the side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "job_settings.h"
#include "pcl/page_placement.h"
#include "pcl/paper.h"
#include "pcl/paper_handling.h"
#include "pcl/pclxl_job.h"

namespace ppm2pcl::pclxl {

// PCL XL's MediaSize of a sheet of ours.
std::uint8_t media_size_of(const Paper& paper);

// PCL XL's MediaSource for a tray as ESC&l#H numbers it; nothing for 0, which names none.
std::optional<std::uint8_t> media_source_of(int paper_source);

// The printer's name of a kind of paper, as MediaType gives it.
std::string media_type_name(const MediaType& type);

// BeginPage's attributes for a page placed at `placement`, on `side` of its sheet.
PageStart page_start(const JobSettings& settings, const PagePlacement& placement, DuplexSide side);

}  // namespace ppm2pcl::pclxl
