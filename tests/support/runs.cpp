#include "support/runs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "conversion.h"

namespace ppm2pcl::testing {

namespace {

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
  std::rewind(file);
  return file;
}

int exit_status_of(int wait_status) {
  if (WIFEXITED(wait_status)) {
    return WEXITSTATUS(wait_status);
  }
  return 128 + WTERMSIG(wait_status);
}

}  // namespace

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

std::string read_file(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream contents;
  contents << stream.rdbuf();
  return contents.str();
}

RunResult run_in_process(const std::vector<std::string>& arguments, const std::string& input) {
  std::vector<std::string> words{"ppm2pcl"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = argument_vector(words);
  // Streams in memory: the damage sweeps run this many thousand times.
  std::string input_bytes = input;
  std::FILE* in = fmemopen(input_bytes.data(), input_bytes.size(), "rb");
  char* out_data = nullptr;
  char* err_data = nullptr;
  std::size_t out_size = 0;
  std::size_t err_size = 0;
  std::FILE* out = open_memstream(&out_data, &out_size);
  std::FILE* err = open_memstream(&err_data, &err_size);
  if (in == nullptr || out == nullptr || err == nullptr) {
    throw std::runtime_error("cannot open streams in memory");
  }
  RunResult result;
  result.status = run_conversion(static_cast<int>(words.size()), argv.data(), in, out, err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  result.out.assign(out_data, out_size);
  result.err.assign(err_data, err_size);
  std::free(out_data);
  std::free(err_data);
  return result;
}

RunResult run_program(const std::vector<std::string>& arguments, const std::string& input,
                      OutputTarget target, InputSource source) {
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
  if (source == InputSource::pipe && pipe(input_pipe) != 0) {
    throw std::runtime_error("cannot create a pipe");
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (source == InputSource::pipe) {
      dup2(input_pipe[0], STDIN_FILENO);
      close(input_pipe[0]);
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
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, STDOUT_FILENO);
        break;
      }
      case OutputTarget::closed:
        close(STDOUT_FILENO);
        break;
      case OutputTarget::pipe_closed_after_100_bytes:
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        break;
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (source == InputSource::pipe) {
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
    close(pipe_ends[0]);
  }
  int wait_status = 0;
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

}  // namespace ppm2pcl::testing
