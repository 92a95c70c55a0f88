// A scratch file: room on disk for bytes that the run sends again later, such as the pages of
// a document that is printed in several collated copies.
#pragma once

#include <cstdio>
#include <memory>

namespace ppm2pcl {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using ScratchFile = std::unique_ptr<std::FILE, FileCloser>;

// A new empty file, open for update, in $TMPDIR (a spooler points it at its own folder) or else
// /tmp. Its name is removed at once, so the file goes away with the run, however the run ends.
// A folder where no file can be made ends the run with a message naming it.
ScratchFile open_scratch_file();

}  // namespace ppm2pcl
