/*
 * Settles where the server spools and gives jobs folders beneath that place. make_spool_folder
 * records the folder in one string for the whole process, and only on success; spool_folder and
 * JobFolder read it, so it has to run before them. The string has no lock.
 */
#include "documents/spool_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace ppm2pcl::printer_app {

namespace {

std::string current_spool;

// mkdtemp writes the chosen name over the X's that end the pattern, so it needs a writable copy
// with its own terminator.
std::optional<std::string> new_private_folder(const std::string& pattern) {
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    return std::nullopt;
  }
  return std::string(name.data());
}

}  // namespace

std::optional<std::string> make_spool_folder(const char* given, std::string* problem) {
  if (given == nullptr || *given == '\0') {
    const char* temporary = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored in favour of /tmp.
    const std::string base = temporary != nullptr && *temporary == '/' ? temporary : "/tmp";
    std::optional<std::string> made = new_private_folder(base + "/ppm2pcl-printer-app-XXXXXX");
    if (!made) {
      *problem = "cannot make a spool folder in " + base + ": " + std::strerror(errno);
      return std::nullopt;
    }
    current_spool = *made;
    return made;
  }
  const std::string folder = given;
  // A folder that already exists is no failure here; the tests below decide whether it will do.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *problem = "cannot make the spool folder " + folder + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat facts {};
  // lstat describes a link itself, not its target, so a link to a folder is refused.
  if (lstat(folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
    *problem = "the spool " + folder + " is not a folder";
    return std::nullopt;
  }
  if (facts.st_uid != geteuid()) {
    *problem = "the spool folder " + folder + " belongs to another user";
    return std::nullopt;
  }
  if ((facts.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *problem = "others may write to the spool folder " + folder;
    return std::nullopt;
  }
  current_spool = folder;
  return folder;
}

const std::string& spool_folder() {
  return current_spool;
}

JobFolder::JobFolder(int job_id) {
  // Without a spool, the pattern would name a folder in the file system's root.
  if (current_spool.empty()) {
    return;
  }
  if (std::optional<std::string> made = new_private_folder(current_spool + "/ghostscript-job" +
                                                           std::to_string(job_id) + "-XXXXXX")) {
    path_ = *made;
  }
}

JobFolder::~JobFolder() {
  if (!path_.empty()) {
    // The error_code form reports a failed removal without throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
}

}  // namespace ppm2pcl::printer_app
