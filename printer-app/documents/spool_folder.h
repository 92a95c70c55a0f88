// The server's spool: the folder of its jobs' documents, which no other user may enter. Without
// -o spool-directory, PAPPL 1.3.1 spools into /tmp/pappl<PID>.d, takes that folder where it
// already exists, and opens job files without O_EXCL, so another user who made the folder first
// read the documents of others; the server makes a new private folder instead. Each job that
// Ghostscript renders has a folder of its own in the spool for Ghostscript's temporary files.
#pragma once

#include <optional>
#include <string>

namespace ppm2pcl::printer_app {

// The spool folder for the -o spool-directory value `given` (nullptr where none): that folder,
// made 0700 where it does not exist, where it is a folder (not a link) of the server's own user
// that no one else may write; otherwise a new folder made with mkdtemp (0700) under $TMPDIR or
// /tmp. Nothing, with `problem` set, where the given folder is another user's or others may
// write to it, or where no folder can be made.
std::optional<std::string> make_spool_folder(const char* given, std::string* problem);

// The spool folder of this server, once make_spool_folder has made it.
const std::string& spool_folder();

// A folder of one job's own in the spool, removed with all that it holds when it goes.
class JobFolder {
 public:
  // Makes the folder for the job `job_id`; path() is empty where it could not be made.
  explicit JobFolder(int job_id);
  ~JobFolder();
  JobFolder(const JobFolder&) = delete;
  JobFolder& operator=(const JobFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ppm2pcl::printer_app
