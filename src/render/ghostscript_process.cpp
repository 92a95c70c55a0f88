/*
 * Launches gs with posix_spawnp in the caller's own environment, or in a copy with rewritten
 * folder variables where a temporary folder is named, and returns without waiting, so that reaping
 * the process is left to the caller.
 */
#include "ghostscript_process.h"

#include <signal.h>

#include <string_view>

extern char** environ;

namespace ppm2pcl {

namespace {

// The environment of the process, with the temporary folders replaced by `temporary_folder`.
std::vector<std::string> environment_with(const std::string& temporary_folder) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text = *variable;
    // The inherited settings are dropped, not just followed by new ones: with a name listed twice,
    // it is open which value a program finds.
    if (text.starts_with("TMPDIR=") || text.starts_with("TMP=") || text.starts_with("TEMP=")) {
      continue;
    }
    variables.emplace_back(text);
  }
  for (const char* name : {"TMPDIR=", "TMP=", "TEMP="}) {
    variables.push_back(name + temporary_folder);
  }
  return variables;
}

}  // namespace

int start_ghostscript(const std::vector<std::string>& arguments,
                      const posix_spawn_file_actions_t& actions, pid_t* process,
                      const std::string& temporary_folder) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across an exec, so without this reset gs would get write
  // errors instead of ending.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  // The pointers in argv and envp lead into words and variables, which must stay alive and
  // unchanged until the spawn returns.
  std::vector<std::string> words = arguments;
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  std::vector<char*> envp;
  if (!temporary_folder.empty()) {
    variables = environment_with(temporary_folder);
    for (std::string& variable : variables) {
      envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
  }
  const int started = posix_spawnp(process, "gs", &actions, &attributes, argv.data(),
                                   envp.empty() ? environ : envp.data());
  posix_spawnattr_destroy(&attributes);
  return started;
}

}  // namespace ppm2pcl
