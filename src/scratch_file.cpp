/*
 * Makes a temporary file with mkstemp, unlinks it while its descriptor is open, and hands it over
 * as a stream that closes itself.
 */
#include "scratch_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tesarn/exit_request.h"

namespace ppm2pcl {

ScratchFile open_scratch_file() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') {
    folder = "/tmp";
  }
  // mkstemp writes the chosen name over the X's, so the path has to be a writable string.
  std::string path = std::string(folder) + "/ppm2pcl-XXXXXX";
  const int descriptor = mkstemp(path.data());
  if (descriptor < 0) {
    tesarn::pm_error(folder, std::string("cannot make a scratch file: ") + std::strerror(errno));
  }
  unlink(path.c_str());
  std::FILE* file = fdopen(descriptor, "w+b");
  if (file == nullptr) {
    // Saved first, since close may change errno.
    const int cause = errno;
    close(descriptor);
    tesarn::pm_error(folder, std::string("cannot make a scratch file: ") + std::strerror(cause));
  }
  return ScratchFile(file);
}

}  // namespace ppm2pcl
