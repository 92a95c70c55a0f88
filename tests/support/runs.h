// Running a conversion in-process or as the installed program, with its streams captured.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace ppm2pcl::testing {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number when a signal ended the process
  std::string out;
  std::string err;
};

// A stream that collects what is written to it, in memory.
class CapturedStream {
 public:
  CapturedStream();
  ~CapturedStream();
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  std::FILE* file() const { return file_; }
  // Everything written so far.
  std::string contents();

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

// A temporary file holding `contents`, removed when the object goes away.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& contents, const std::string& suffix = ".ppm");
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// An argument vector for `words`, ending in a null pointer; it points into `words`.
std::vector<char*> argument_vector(std::vector<std::string>& words);

// run_conversion with argv[0] "ppm2pcl" and `arguments` after it, `input` as standard input.
RunResult run_in_process(const std::vector<std::string>& arguments, const std::string& input = "");

// Where the program's standard output goes in run_program.
enum class OutputTarget { capture, full_device, closed, pipe_closed_after_100_bytes };

// Where the program's standard input comes from in run_program: a file, a pipe written in one
// go, or a pipe written as a slow producer writes, in pieces of irregular size (1 byte to a few
// kilobytes) with pauses between some of them.
enum class InputSource { file, pipe, trickled_pipe };

// Writes `bytes` to `descriptor` in irregular pieces with pauses, the same pieces for the same
// `seed`, and one pause of `long_pause_ms` after `long_pause_at` bytes; stops early where the
// reader goes away. Does not close the descriptor.
void write_trickled(int descriptor, const std::string& bytes, unsigned seed,
                    std::size_t long_pause_at = 0, int long_pause_ms = 0);

// run_conversion in-process with `input` on standard input through a pipe that a thread of the
// test writes in trickled pieces (write_trickled with the same pause).
RunResult run_in_process_from_pipe(const std::vector<std::string>& arguments,
                                   const std::string& input, std::size_t long_pause_at = 0,
                                   int long_pause_ms = 0);

// Runs the ppm2pcl binary with `arguments`, `input` on standard input, and, where
// `address_space_limit` is not 0, at most that many bytes of address space (ulimit -v).
RunResult run_program(const std::vector<std::string>& arguments, const std::string& input = "",
                      OutputTarget target = OutputTarget::capture,
                      InputSource source = InputSource::file, std::size_t address_space_limit = 0);

// Runs the program `words[0]` (a path, or a name found on $PATH) with the arguments after it,
// the variables ("NAME=value") set in its environment, and `input` on standard input.
RunResult run_executable(const std::vector<std::string>& words,
                         const std::vector<std::string>& variables = {},
                         const std::string& input = "");

// Stops a server started by the test: SIGTERM, then SIGKILL once `grace` has passed without its
// end; waits for it either way.
void stop_process(pid_t process, std::chrono::milliseconds grace);

// The whole contents of a file.
std::string read_file(const std::string& path);

// Writes `bytes` as the whole file `path`, readable by every user; false where it cannot.
bool write_file(const std::string& path, const std::string& bytes);

}  // namespace ppm2pcl::testing
