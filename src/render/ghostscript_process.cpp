#include "ghostscript_process.h"

#include <signal.h>

extern char** environ;

namespace ppm2pcl {

int start_ghostscript(const std::vector<std::string>& arguments,
                      const posix_spawn_file_actions_t& actions, pid_t* process) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> words = arguments;
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const int started = posix_spawnp(process, "gs", &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return started;
}

}  // namespace ppm2pcl
