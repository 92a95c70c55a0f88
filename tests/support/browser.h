// Headless Chromium, for the tests of the printer application's web pages.
#pragma once

#include <string>
#include <vector>

#include "support/runs.h"

namespace ppm2pcl::testing {

// Opens `url` in headless Chromium with the profile folder `profile` and the further switches
// `what` ("--dump-dom", "--screenshot=FILE", ...), and waits for it to end.
RunResult browse(const std::string& profile, const std::vector<std::string>& what,
                 const std::string& url);

}  // namespace ppm2pcl::testing
