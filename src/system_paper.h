// The system's default paper, as libpaper reports it: from $PAPERSIZE, the file that
// $PAPERCONF names, or /etc/papersize, else libpaper's own default.
#pragma once

#include "pcl/paper.h"

namespace ppm2pcl {

// The default paper when it is one that the printer knows by number (paper.h), letter
// otherwise. libpaper calls "tabloid" what the page size command calls ledger, and "comm10" its
// com10.
const Paper& system_default_paper();

}  // namespace ppm2pcl
