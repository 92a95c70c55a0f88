// PAPPL 1.3.1 creates a job's document file in the spool with O_CREAT and O_TRUNC but without
// O_EXCL, so a file that someone else made there first under the job's name would be written
// (1.4.9 does the same). It makes every job file with papplJobOpenFile, through the dynamic
// linker, so the program's own definition stands in for PAPPL's: PAPPL's own builds the name
// (it opens nothing for a mode that it does not know), and a new file is made with O_EXCL and
// O_NOFOLLOW. A file of that name that is the server's own, a plain file of one link (one left
// by an earlier run), is removed first; any other is refused. The spool itself is private
// (spool_folder.h). Drop it once PAPPL makes its job files with O_EXCL.
// PAPPL 1.3.1 and 1.4.9 have the fault; no release mends it yet.
#include <dlfcn.h>
#include <fcntl.h>
#include <pappl/pappl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A mode that PAPPL does not know: it builds the name and opens nothing.
constexpr const char* name_only = "name";

int create_alone(const char* name) {
  return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

extern "C" int papplJobOpenFile(pappl_job_t* job, char* fname, size_t fnamesize,
                                const char* directory, const char* ext, const char* mode) {
  using OpenFile = int (*)(pappl_job_t*, char*, size_t, const char*, const char*, const char*);
  static const auto pappls = reinterpret_cast<OpenFile>(dlsym(RTLD_NEXT, "papplJobOpenFile"));
  if (pappls == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  if (mode == nullptr || std::strcmp(mode, "w") != 0 || fname == nullptr || fnamesize == 0) {
    return pappls(job, fname, fnamesize, directory, ext, mode);
  }
  *fname = '\0';
  pappls(job, fname, fnamesize, directory, ext, name_only);
  if (*fname == '\0') {
    errno = EINVAL;
    return -1;
  }
  int file = create_alone(fname);
  if (file < 0 && errno == EEXIST) {
    struct stat facts {};
    if (lstat(fname, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_uid == geteuid() &&
        facts.st_nlink == 1 && unlink(fname) == 0) {
      file = create_alone(fname);
    } else {
      errno = EEXIST;
    }
  }
  return file;
}
