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

// Opens `url` in headless Chromium, driven through its DevTools pipe, with the header
// `authorization` (HTTP Basic, where not empty) on every request; waits up to 30 s for an
// element that matches the CSS `selector`, clicks it, and waits for the page that follows.
// Returns "" where it clicked, or what went wrong.
std::string click_in_browser(const std::string& profile, const std::string& url,
                             const std::string& authorization, const std::string& selector);

}  // namespace ppm2pcl::testing
