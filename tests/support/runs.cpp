/*
 * Runs a conversion on given input and gives back its exit status, output and messages, either by
 * calling run_conversion in this process or by forking and executing a program. In-process runs
 * collect output in CapturedStream buffers; child processes write to temporary files, which
 * finished_run reads once the child has ended. Both input pipes and the closing output pipe depend
 * on each side closing the ends it does not use, since an end left open hides the end of the data
 * from the reader. The file helpers and stop_process serve other tests as well.
 */
#include "support/runs.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "conversion.h"

namespace ppm2pcl::testing {

namespace {

// The rewind is needed after a child has written: its descriptor shares the file offset with ours,
// which therefore stands at the end of the output.
std::string contents_of(std::FILE* file) {
  std::string data;
  std::rewind(file);
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    data.append(buffer, got);
  }
  return data;
}

std::FILE* file_holding(const std::string& contents) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    throw std::runtime_error("cannot create a temporary file");
  }
  std::fwrite(contents.data(), 1, contents.size(), file);
  // Flushes the contents to the file and puts the offset back to 0, where a child that inherits
  // the descriptor starts reading.
  std::rewind(file);
  return file;
}

// run_conversion with argv[0] "ppm2pcl" and `arguments` after it, reading `in`, with its
// output and messages captured in memory.
RunResult run_with_input(const std::vector<std::string>& arguments, std::FILE* in) {
  std::vector<std::string> words{"ppm2pcl"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = argument_vector(words);
  CapturedStream out;
  CapturedStream err;
  RunResult result;
  result.status =
      run_conversion(static_cast<int>(words.size()), argv.data(), in, out.file(), err.file());
  result.out = out.contents();
  result.err = err.contents();
  return result;
}

// A child ended by SIGKILL (9) gives 137, as a shell would report it.
int exit_status_of(int wait_status) {
  if (WIFEXITED(wait_status)) {
    return WEXITSTATUS(wait_status);
  }
  return 128 + WTERMSIG(wait_status);
}

// Waits for the child and collects what it wrote; closes the three streams.
RunResult finished_run(pid_t child, std::FILE* in, std::FILE* out, std::FILE* err) {
  int wait_status = 0;
  // The wait comes before the reading, so that everything the child wrote is in the files.
  waitpid(child, &wait_status, 0);
  RunResult result;
  result.status = exit_status_of(wait_status);
  result.out = contents_of(out);
  result.err = contents_of(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return result;
}

}  // namespace

// The stream keeps the addresses of data_ and size_ and updates them itself, so the object must
// stay where it is. Both are declared before file_, so their initial values are set before the
// stream is opened and do not overwrite what it stores.
CapturedStream::CapturedStream() : file_(open_memstream(&data_, &size_)) {
  if (file_ == nullptr) {
    throw std::runtime_error("cannot open a stream in memory");
  }
}

CapturedStream::~CapturedStream() {
  // Closing comes first because it may still write to the buffer; the buffer is ours to free only
  // afterwards.
  std::fclose(file_);
  std::free(data_);
}

std::string CapturedStream::contents() {
  // data_ and size_ are current only after a flush, and a later write may move the buffer, hence
  // the copy.
  std::fflush(file_);
  return std::string(data_, size_);
}

// Adding to `words` or changing a string afterwards can leave these pointers dangling, so the
// callers keep `words` untouched until the run is over.
std::vector<char*> argument_vector(std::vector<std::string>& words) {
  std::vector<char*> vector;
  for (std::string& word : words) {
    vector.push_back(word.data());
  }
  vector.push_back(nullptr);
  return vector;
}

TemporaryFile::TemporaryFile(const std::string& contents, const std::string& suffix) {
  std::string pattern = "/tmp/ppm2pcl-test-XXXXXX" + suffix;
  // mkstemps replaces the six X's in place, and the suffix length tells it where they end;
  // `pattern` then holds the real name.
  const int descriptor = mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (descriptor < 0) {
    throw std::runtime_error("cannot create a temporary file");
  }
  path_ = pattern;
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t step = write(descriptor, contents.data() + written, contents.size() - written);
    if (step <= 0) {
      break;
    }
    written += static_cast<std::size_t>(step);
  }
  close(descriptor);
}

TemporaryFile::~TemporaryFile() {
  unlink(path_.c_str());
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that it runs even after a short write, and its result counts because
  // buffered bytes may fail only then. chmod sets the mode whatever the umask is.
  return std::fclose(file) == 0 && written && chmod(path.c_str(), 0644) == 0;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream contents;
  contents << stream.rdbuf();
  return contents.str();
}

void write_trickled(int descriptor, const std::string& bytes, unsigned seed,
                    std::size_t long_pause_at, int long_pause_ms) {
  // With SIGPIPE ignored, a write to a pipe without a reader returns -1 and ends the loop instead
  // of killing the test. The setting is for the whole process until it is restored below.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  unsigned state = seed * 2654435761u + 1;
  bool paused_long = long_pause_ms == 0;
  for (std::size_t written = 0; written < bytes.size();) {
    // Unsigned arithmetic wraps, so the sequence depends on the seed alone.
    state = state * 1103515245u + 12345u;
    // Mostly small pieces, some of a byte, some of several kilobytes.
    const std::size_t choice = (state >> 8) % 16;
    // Of the 16 choices, 4 give a single byte, 8 give 1 to 700 bytes and 4 give 4096 to 12095.
    std::size_t piece = choice < 4    ? 1
                        : choice < 12 ? 1 + (state >> 12) % 700
                                      : 4096 + (state >> 12) % 8000;
    piece = std::min(piece, bytes.size() - written);
    if (!paused_long && written + piece > long_pause_at) {
      // Cuts the piece to end exactly at the pause: with the pause at 1000 and 900 written, a
      // piece of 700 becomes 100. The minimum of 1 is for a pause at 0, which would otherwise ask
      // for an empty write; it then comes after the first byte.
      piece = std::max<std::size_t>(long_pause_at - written, 1);
    }
    const ssize_t step = write(descriptor, bytes.data() + written, piece);
    if (step <= 0) {
      break;
    }
    written += static_cast<std::size_t>(step);
    if (!paused_long && written >= long_pause_at) {
      paused_long = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(long_pause_ms));
    } else if ((state >> 20) % 32 == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::signal(SIGPIPE, previous);
}

RunResult run_in_process_from_pipe(const std::vector<std::string>& arguments,
                                   const std::string& input, std::size_t long_pause_at,
                                   int long_pause_ms) {
  int ends[2] = {-1, -1};
  if (pipe(ends) != 0) {
    throw std::runtime_error("cannot create a pipe");
  }
  // The writer needs its own thread because a pipe holds a limited amount: written from this
  // thread, a large input would block before run_conversion began to read. Closing its end
  // afterwards is what gives the conversion its end of input.
  std::thread writer([&] {
    write_trickled(ends[1], input, 7, long_pause_at, long_pause_ms);
    close(ends[1]);
  });
  std::FILE* in = fdopen(ends[0], "rb");
  RunResult result = run_with_input(arguments, in);
  // Closing the read end lets a writer that still has bytes to go see the reader gone.
  std::fclose(in);
  writer.join();
  return result;
}

RunResult run_in_process(const std::vector<std::string>& arguments, const std::string& input) {
  // Streams in memory: the damage sweeps run this many thousand times.
  std::string input_bytes = input;
  std::FILE* in = fmemopen(input_bytes.data(), input_bytes.size(), "rb");
  if (in == nullptr) {
    throw std::runtime_error("cannot open a stream in memory");
  }
  RunResult result = run_with_input(arguments, in);
  std::fclose(in);
  return result;
}

// Standard output reaches `out` only with OutputTarget::capture; for the other targets the
// result's `out` is empty. Messages are captured in every case.
RunResult run_program(const std::vector<std::string>& arguments, const std::string& input,
                      OutputTarget target, InputSource source, std::size_t address_space_limit) {
  std::vector<std::string> words{PPM2PCL_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = argument_vector(words);
  std::FILE* in = file_holding(input);
  std::FILE* out = file_holding("");
  std::FILE* err = file_holding("");
  int pipe_ends[2] = {-1, -1};
  if (target == OutputTarget::pipe_closed_after_100_bytes && pipe(pipe_ends) != 0) {
    throw std::runtime_error("cannot create a pipe");
  }
  int input_pipe[2] = {-1, -1};
  const bool piped = source == InputSource::pipe || source == InputSource::trickled_pipe;
  if (piped && pipe(input_pipe) != 0) {
    throw std::runtime_error("cannot create a pipe");
  }
  // Leaves no unwritten output in the stdio buffers that the child is about to inherit.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // Set in the child, so the limit holds for the program after execv and not for the test
    // itself.
    if (address_space_limit != 0) {
      const rlimit limit{address_space_limit, address_space_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (piped) {
      dup2(input_pipe[0], STDIN_FILENO);
      close(input_pipe[0]);
      // If the child kept this write end, its own standard input would never reach the end.
      close(input_pipe[1]);
    } else {
      dup2(fileno(in), STDIN_FILENO);
    }
    dup2(fileno(err), STDERR_FILENO);
    switch (target) {
      case OutputTarget::capture:
        dup2(fileno(out), STDOUT_FILENO);
        break;
      case OutputTarget::full_device: {
        // Opening this device works, but each write to it fails as on a full disk.
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, STDOUT_FILENO);
        break;
      }
      case OutputTarget::closed:
        close(STDOUT_FILENO);
        break;
      case OutputTarget::pipe_closed_after_100_bytes:
        dup2(pipe_ends[1], STDOUT_FILENO);
        // The child must not hold a read end itself, or its writes would still find a reader after
        // the parent has closed its own.
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        break;
    }
    execv(argv[0], argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and buffers copied from the
    // test.
    _exit(127);
  }
  if (source == InputSource::trickled_pipe) {
    // With the parent's read end closed, the child is the only reader, so its stopping shows as a
    // failed write.
    close(input_pipe[0]);
    write_trickled(input_pipe[1], input, 11);
    close(input_pipe[1]);
  } else if (source == InputSource::pipe) {
    // The child's output goes to a file, so it reads all of the input without waiting on us;
    // a child that stops reading early must not end the test by SIGPIPE.
    close(input_pipe[0]);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    for (std::size_t written = 0; written < input.size();) {
      const ssize_t step = write(input_pipe[1], input.data() + written, input.size() - written);
      if (step <= 0) {
        break;
      }
      written += static_cast<std::size_t>(step);
    }
    close(input_pipe[1]);
    std::signal(SIGPIPE, previous);
  }
  if (target == OutputTarget::pipe_closed_after_100_bytes) {
    // Without this, the read below would wait forever for a child that writes fewer than 100
    // bytes.
    close(pipe_ends[1]);
    char buffer[100];
    std::size_t got = 0;
    while (got < sizeof buffer) {
      const ssize_t step = read(pipe_ends[0], buffer + got, sizeof buffer - got);
      if (step <= 0) {
        break;
      }
      got += static_cast<std::size_t>(step);
    }
    // From here on the child's writes raise SIGPIPE; a child that dies of it is reported as 128 +
    // 13 = 141.
    close(pipe_ends[0]);
  }
  return finished_run(child, in, out, err);
}

RunResult run_executable(const std::vector<std::string>& words,
                         const std::vector<std::string>& variables, const std::string& input) {
  std::vector<std::string> words_copy = words;
  std::vector<char*> argv = argument_vector(words_copy);
  std::vector<std::string> variables_copy = variables;
  std::FILE* in = file_holding(input);
  std::FILE* out = file_holding("");
  std::FILE* err = file_holding("");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    for (std::string& variable : variables_copy) {
      // putenv keeps the pointer and does not copy the string, so `variables_copy` has to last
      // until the exec. Being set in the child, the variables leave the test's environment alone;
      // being set before execvp, a PATH among them governs the search for the program.
      putenv(variable.data());
    }
    dup2(fileno(in), STDIN_FILENO);
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return finished_run(child, in, out, err);
}

void stop_process(pid_t process, std::chrono::milliseconds grace) {
  kill(process, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  int status = 0;
  // 0 means the child still runs. Its process id ends the loop once it is reaped, and so does -1,
  // where there is no such child to wait for.
  while (waitpid(process, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(process, SIGKILL);
      // SIGKILL cannot be caught or ignored, so this wait can block without a deadline; it also
      // keeps the process from staying behind as a zombie.
      waitpid(process, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace ppm2pcl::testing
