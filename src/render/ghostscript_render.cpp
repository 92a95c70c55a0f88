/*
 * Runs one Ghostscript process from its start to its reaping. start makes two pipes, spawns gs on
 * them and returns an object that holds the process and a thread, which feeds messages to the sink
 * while the caller reads pages from the other pipe. The caller closes the page stream and then
 * calls finish, which waits, joins the thread and judges the exit status. An object destroyed
 * before that kills the process instead.
 */
#include "ghostscript_render.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "render/ghostscript_process.h"
#include "tesarn/stop_request.h"

namespace ppm2pcl {

namespace {

// The pipe of the pages holds this much: 68 rows of a letter page at 600 dpi, where the
// system's default of 64 KiB holds 4. Ghostscript writes a page in pieces of about 8 KiB, and
// goes on rendering while the pipe has room for them.
constexpr int page_pipe_size = 1 << 20;

// How long Ghostscript may take to notice that nobody reads its pages any more.
constexpr auto stop_grace = std::chrono::seconds(2);
constexpr auto stop_poll = std::chrono::milliseconds(10);

// waitpid is called without WUNTRACED, so a status that is no exit is a death by signal: exit code
// 1 gives "exit status 1", and signal 9 its number and name.
std::string status_text(int status) {
  if (WIFEXITED(status)) {
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }
  return std::string("signal ") + std::to_string(WTERMSIG(status)) + " (" +
         strsignal(WTERMSIG(status)) + ")";
}

}  // namespace

std::vector<std::string> ghostscript_arguments(const RenderRequest& request) {
  // A name that starts with "-" would be read as an option.
  std::string file = request.document.empty() ? "-" : request.document;
  // An absolute name stays as it is; "-a.pdf" becomes "./-a.pdf", and "@a.pdf", which would name a
  // file of arguments, becomes "./@a.pdf".
  if (!request.document.empty() && request.document.front() != '/') {
    file = "./" + request.document;
  }
  std::vector<std::string> arguments = {
      "gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
      request.one_bit ? "-sDEVICE=pbmraw"
      : request.grey  ? "-sDEVICE=pgmraw"
                      : "-sDEVICE=ppmraw",
      "-r" + std::to_string(request.resolution),
      "-dDEVICEWIDTHPOINTS=" + std::to_string(request.sheet.width_points),
      "-dDEVICEHEIGHTPOINTS=" + std::to_string(request.sheet.height_points), "-dFIXEDMEDIA",
      "-dFitPage",
      // What the document itself prints must not get between the pages.
      "-sstdout=%stderr", "-sOutputFile=-"};
  if (!request.page_list.empty()) {
    arguments.push_back("-sPageList=" + request.page_list);
  }
  if (request.rendering_intent >= 0 && request.rendering_intent <= 3) {
    arguments.push_back("-dRenderIntent=" + std::to_string(request.rendering_intent));
  }
  if (!request.arguments_file.empty()) {
    arguments.push_back("@" + request.arguments_file);
  }
  // Ghostscript works through its arguments in order, so the document comes after the options
  // meant for it.
  arguments.push_back(file);
  return arguments;
}

// The line is kept from one read to the next, so one split between two reads is passed on whole.
// At 1024 bytes it is full: one more printable byte sets the cut, and the sink gets 1030 bytes
// with the mark.
void pass_on_messages(int descriptor, const MessageSink& sink) {
  std::string line;
  bool cut = false;  // the rest of an overlong line is dropped
  const auto pass_on = [&] {
    if (cut) {
      line += " [cut]";
    }
    sink(line);
    line.clear();
    cut = false;
  };
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    for (ssize_t at = 0; at < got; ++at) {
      // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not compare as less than 0x20
      // and vanish.
      const auto byte = static_cast<unsigned char>(buffer[at]);
      if (byte == '\n') {
        pass_on();
      } else if (byte < 0x20 || byte == 0x7F) {
        continue;
      } else if (line.size() < longest_message_line) {
        line += static_cast<char>(byte);
      } else {
        cut = true;
      }
    }
  }
  if (!line.empty()) {
    pass_on();
  }
  close(descriptor);
}

std::optional<GhostscriptRender> GhostscriptRender::start(const RenderRequest& request,
                                                          MessageSink messages,
                                                          std::string* problem) {
  int pipe_ends[2];
  int message_ends[2];
  // Close-on-exec keeps these ends out of other processes started meanwhile, such as a second run:
  // a write end held there would keep the reader from seeing the end of the pages.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    *problem = std::string("cannot make a pipe for Ghostscript: ") + std::strerror(errno);
    return std::nullopt;
  }
  // Advice only: a smaller pipe carries the same pages, with more turns between the two sides.
  fcntl(pipe_ends[0], F_SETPIPE_SZ, page_pipe_size);
  if (pipe2(message_ends, O_CLOEXEC) != 0) {
    *problem = std::string("cannot make a pipe for Ghostscript: ") + std::strerror(errno);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, message_ends[1], STDERR_FILENO);
  pid_t process = 0;
  const int spawned = start_ghostscript(ghostscript_arguments(request), actions, &process,
                                        request.temporary_folder);
  posix_spawn_file_actions_destroy(&actions);
  // A started gs has its own copies; with these left open, neither the pages nor the messages
  // would come to an end.
  close(pipe_ends[1]);
  close(message_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    close(message_ends[0]);
    *problem = spawned == ENOENT
                   ? std::string(
                         "Ghostscript (gs) is not installed, and it renders PDF and "
                         "PostScript documents: install the ghostscript package")
                   : std::string("cannot start Ghostscript (gs): ") + std::strerror(spawned);
    return std::nullopt;
  }
  std::FILE* pages = fdopen(pipe_ends[0], "rb");
  if (pages == nullptr) {
    *problem = std::string("cannot read Ghostscript's pages: ") + std::strerror(errno);
    close(pipe_ends[0]);
    close(message_ends[0]);
    kill(process, SIGKILL);
    waitpid(process, nullptr, 0);
    return std::nullopt;
  }
  // Starting the thread can throw, and then no destructor runs for the half-built object, so the
  // handler releases the stream, the descriptor and the process itself.
  try {
    return GhostscriptRender(process, pages, message_ends[0], std::move(messages));
  } catch (const std::system_error& error) {
    *problem = std::string("cannot pass on Ghostscript's messages: ") + error.what();
    std::fclose(pages);
    close(message_ends[0]);
    kill(process, SIGKILL);
    waitpid(process, nullptr, 0);
    return std::nullopt;
  }
}

// The thread holds its own descriptor and sink and does not touch this object, which can therefore
// be moved while it runs.
GhostscriptRender::GhostscriptRender(pid_t process, std::FILE* pages, int messages,
                                     MessageSink sink)
    : process_(process),
      pages_(pages),
      messages_([messages, sink = std::move(sink)] { pass_on_messages(messages, sink); }) {}

GhostscriptRender::GhostscriptRender(GhostscriptRender&& other) noexcept
    : process_(other.process_), pages_(other.pages_), messages_(std::move(other.messages_)) {
  other.process_ = -1;
  other.pages_ = nullptr;
}

GhostscriptRender::~GhostscriptRender() {
  stop();
}

void GhostscriptRender::stop() noexcept {
  // kill with -1 would signal every process within reach, so a reaped or moved-from run is
  // skipped. pages_ is left open here, being the reader's to close.
  if (process_ > 0) {
    kill(process_, SIGKILL);
    waitpid(process_, nullptr, 0);
    process_ = -1;
  }
  // Ghostscript's end closes its side of the messages.
  if (messages_.joinable()) {
    messages_.join();
  }
}

// Polls every 10 ms, so that a stop request or the end of the two seconds is noticed while gs
// still runs. The kill is sent once, and a later round reaps the process.
std::optional<std::string> GhostscriptRender::finish() {
  int status = 0;
  bool stopped = false;
  const auto deadline = std::chrono::steady_clock::now() + stop_grace;
  for (;;) {
    const pid_t ended = waitpid(process_, &status, WNOHANG);
    if (ended == process_) {
      break;
    }
    // An interrupted wait is tried again after the pause. After another error process_ is cleared,
    // so that the destructor does not signal a process that is no longer known to be this child;
    // errno is saved because the join may change it.
    if (ended < 0 && errno != EINTR) {
      const int cause = errno;
      process_ = -1;
      if (messages_.joinable()) {
        messages_.join();
      }
      return std::string("lost track of Ghostscript: ") + std::strerror(cause);
    }
    if (!stopped && (tesarn::pm_stop_requested() || std::chrono::steady_clock::now() >= deadline)) {
      kill(process_, SIGKILL);
      stopped = true;
    }
    std::this_thread::sleep_for(stop_poll);
  }
  process_ = -1;
  if (messages_.joinable()) {
    messages_.join();
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return std::nullopt;
  }
  if (stopped || (WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)) {
    return std::nullopt;  // it ended because the reading did
  }
  return "Ghostscript failed with " + status_text(status);
}

}  // namespace ppm2pcl
