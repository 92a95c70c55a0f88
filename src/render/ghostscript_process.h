// Starting Ghostscript as a process of its own, without a shell.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace ppm2pcl {

// Starts `gs`, found on $PATH, with the command line `arguments` ("gs" first) and the
// descriptors that `actions` sets up. SIGPIPE is at its default in it, where the caller may ignore
// it: a Ghostscript whose reader has gone simply ends. Where `temporary_folder` is not empty, it
// is Ghostscript's TMPDIR (and TMP and TEMP), the one folder that -dSAFER lets a document write
// in besides its output. Returns 0 with `process` set, or the error of the start (ENOENT where
// Ghostscript is not installed).
int start_ghostscript(const std::vector<std::string>& arguments,
                      const posix_spawn_file_actions_t& actions, pid_t* process,
                      const std::string& temporary_folder = "");

}  // namespace ppm2pcl
