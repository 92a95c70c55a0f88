/*
 * Runs Ghostscript as a child process that counts a document's pages, and takes the result from
 * the last line it prints. The child's standard output comes back through a pipe that is read
 * against a deadline, and a child that overruns it is killed. Once started, the child is waited
 * for on both paths, and its output is parsed only if it ended by itself with status 0.
 */
#include "pdf_page_survey.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "render/ghostscript_process.h"

namespace ppm2pcl {

namespace {

// The most that the count writes, its messages about a damaged document included.
constexpr std::size_t longest_survey_output = 64 << 10;

// The last line of `output` as a page count.
std::optional<int> count_in(std::string_view output) {
  // Line ends at the back go first, or the last line would be empty: "warning\n12\n" becomes
  // "warning\n12", which yields "12".
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
    output.remove_suffix(1);
  }
  const std::size_t line = output.find_last_of('\n');
  const std::string_view last = line == std::string_view::npos ? output : output.substr(line + 1);
  int count = 0;
  const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), count);
  // The number must fill the line: "12 pages" stops short of its end, an empty line is an error,
  // and the -1 for a page not found falls below 1.
  if (error != std::errc() || end != last.data() + last.size() || count < 1) {
    return std::nullopt;
  }
  return count;
}

// Reads what the count writes until it ends or the time is up; false for the latter.
bool read_until_end(int descriptor, std::string* output) {
  // Fixed once, so that neither a signal nor output arriving in small pieces extends the wait.
  const auto deadline = std::chrono::steady_clock::now() + page_survey_timeout;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd watched{descriptor, POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return false;
    }
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return true;
    }
    // Past the limit the bytes are still read but dropped, so that the child does not block on a
    // full pipe. The test comes before the append, so the text may exceed the limit by up to 4095
    // bytes.
    if (output->size() < longest_survey_output) {
      output->append(buffer, static_cast<std::size_t>(got));
    }
  }
}

}  // namespace

std::optional<int> pdf_page_count(const std::string& document, const std::string& temporary_folder,
                                  const std::string& arguments_file) {
  std::error_code error;
  const std::string path = std::filesystem::absolute(document, error).string();
  // Ghostscript reads a permitted name as a pattern, where these characters match others.
  if (error || path.find_first_of("*?\\") != std::string::npos) {
    return std::nullopt;
  }
  int output[2];
  // Both ends close when a program is executed; the copy that adddup2 makes as standard output
  // lacks the flag and stays open in the child.
  if (pipe2(output, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The name is a string of Ghostscript's, never read as PostScript.
  std::vector<std::string> arguments = {"gs",
                                        "-q",
                                        "-dNODISPLAY",
                                        "-dSAFER",
                                        "-dBATCH",
                                        "-dNOPAUSE",
                                        "--permit-file-read=" + path,
                                        "-sDocument=" + path};
  if (!arguments_file.empty()) {
    arguments.push_back("@" + arguments_file);
  }
  // Ghostscript takes what follows -c as PostScript, so the options, those of the arguments file
  // too, have to come before it.
  arguments.insert(arguments.end(), {"-c", page_survey_program});
  pid_t process = 0;
  const int spawned = start_ghostscript(arguments, actions, &process, temporary_folder);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a writing end, the read would never see the end of the output.
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    return std::nullopt;
  }
  std::string said;
  const bool ended = read_until_end(output[0], &said);
  close(output[0]);
  if (!ended) {
    // Without the kill, the wait below would last as long as the child does, whatever the timeout.
    kill(process, SIGKILL);
  }
  int status = 0;
  while (waitpid(process, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return count_in(said);
}

}  // namespace ppm2pcl
