#include "support/browser.h"

namespace ppm2pcl::testing {

RunResult browse(const std::string& profile, const std::vector<std::string>& what,
                 const std::string& url) {
  std::vector<std::string> words{"chromium",
                                 "--headless",
                                 "--no-sandbox",
                                 "--disable-gpu",
                                 "--disable-quic",
                                 "--no-first-run",
                                 "--disable-background-networking",
                                 "--disable-component-update",
                                 "--disable-sync",
                                 "--user-data-dir=" + profile};
  words.insert(words.end(), what.begin(), what.end());
  words.push_back(url);
  return run_executable(words);
}

}  // namespace ppm2pcl::testing
