/*
 * Runs a private cupsd for a test, with its configuration, spool, logs, socket and printed files
 * in a new folder under /tmp. start builds the folder, launches the scheduler and returns once it
 * answers; the other methods need that running server. Queues and jobs go through the CUPS
 * command-line tools, pointed at this server by server_variable(), while wait_for_job asks for a
 * job's state over IPP on the same socket. Failures are reported in *problem, and the destructor
 * stops the scheduler before it removes the folder.
 */
#include "support/cups_server.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/runs.h"

extern char** environ;

namespace ppm2pcl::testing {

namespace {

constexpr auto start_timeout = std::chrono::seconds(30);
constexpr auto poll_interval = std::chrono::milliseconds(100);

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error
};

// Joins both streams because callers search the output for an answer and also quote it in their
// error reports, where the tools write to standard error.
CommandResult run_command(const std::vector<std::string>& words, const std::string& variable) {
  const RunResult result = run_executable(words, {variable});
  return {result.status, result.out + result.err};
}

// The sanitizers' settings of the test run, for a filter built with them: cupsd gives its
// filters an environment of its own, with what SetEnv adds.
std::string sanitizer_settings() {
  // A variable that is set gives one line, such as "SetEnv ASAN_OPTIONS value"; one that is not
  // set gives none.
  std::string lines;
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      lines += std::string("SetEnv ") + name + " " + value + "\n";
    }
  }
  return lines;
}

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  return static_cast<bool>(file);
}

}  // namespace

std::unique_ptr<CupsServer> CupsServer::start(const std::string& filter, std::string* problem,
                                              const std::string& log_level) {
  if (access("/usr/sbin/cupsd", X_OK) != 0) {
    *problem =
        "cupsd is needed for this test: apt-get install --no-install-recommends cups-daemon "
        "cups-client libcups2-dev";
    return nullptr;
  }
  if (geteuid() != 0) {
    *problem =
        "this test starts cupsd, which runs filters as lp only where root owns them: "
        "run it as root";
    return nullptr;
  }
  // From here on, each early return destroys the object, and so clears up whatever folder and
  // process it has recorded by then.
  std::unique_ptr<CupsServer> server(new CupsServer);
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char folder_template[] = "/tmp/ppm2pcl-cupsd-XXXXXX";
  if (mkdtemp(folder_template) == nullptr) {
    *problem = std::string("cannot make a folder: ") + std::strerror(errno);
    return nullptr;
  }
  server->folder_ = folder_template;
  const std::string& root = server->folder_;
  namespace fs = std::filesystem;
  // User lp must pass through every folder; the filters' scratch folder and the printed files
  // are written by lp and by the scheduler.
  const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
  // The sticky bit lets users create files here but not remove those of others.
  const auto writable_by_all = fs::perms::all | fs::perms::sticky_bit;
  std::error_code error;
  // mkdtemp makes the folder for its owner alone, which would shut out lp.
  fs::permissions(root, open_to_all, error);
  for (const char* sub : {"spool", "cache", "state", "log", "serverbin", "serverbin/filter"}) {
    fs::create_directories(root + "/" + sub, error);
    fs::permissions(root + "/" + sub, open_to_all, error);
  }
  for (const char* sub : {"spool/tmp", "out"}) {
    fs::create_directories(root + "/" + sub, error);
    fs::permissions(root + "/" + sub, writable_by_all, error);
  }
  // ServerBin names this tree, so cupsd needs the system's own helpers linked into it. The filter
  // folder is not linked: it holds the copy of the filter under test.
  for (const char* part : {"backend", "daemon", "notifier"}) {
    fs::create_symlink(std::string("/usr/lib/cups/") + part, root + "/serverbin/" + part, error);
  }
  // CUPS refuses a filter that anybody but root could change.
  const std::string installed = root + "/serverbin/filter/ppm2pcl-cups";
  fs::copy_file(filter, installed, fs::copy_options::overwrite_existing, error);
  if (error || chown(installed.c_str(), 0, 0) != 0 || chmod(installed.c_str(), 0755) != 0) {
    *problem = "cannot install the filter " + filter + " in " + installed;
    return nullptr;
  }

  server->socket_ = root + "/cups.sock";
  // ServerRoot is the test's folder, so the PPDs of its queues land there, where queue_ppd reads
  // them. FileDevice permits the file: addresses that add_queue gives its queues. The open policy
  // lets lpadmin and lp work without a password, and Listen names just the socket, so no network
  // port is taken.
  const bool written =
      write_text(root + "/cups-files.conf",
                 "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " + root +
                     "/spool/tmp\nCacheDir " + root + "/cache\nStateDir " + root +
                     "/state\nServerBin " + root + "/serverbin\nDataDir /usr/share/cups\n" +
                     "AccessLog " + root + "/log/access_log\nErrorLog " + root +
                     "/log/error_log\nPageLog " + root + "/log/page_log\n" +
                     "FileDevice Yes\nUser lp\nGroup lp\nSystemGroup root\n" +
                     sanitizer_settings()) &&
      write_text(root + "/cupsd.conf", "LogLevel " + log_level + "\nListen " + server->socket_ +
                                           "\nWebInterface No\nBrowsing No\n"
                                           // One log for the whole run, for its reports.
                                           "MaxLogSize 0\n"
                                           "DefaultAuthType None\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n"
                                           "</Location>\n"
                                           "<Policy default>\n  <Limit All>\n"
                                           "    Order allow,deny\n    Allow all\n"
                                           "  </Limit>\n</Policy>\n");
  if (!written) {
    *problem = "cannot write the configuration in " + root;
    return nullptr;
  }

  const std::string output = root + "/log/cupsd_output";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The order matters: standard output is opened on the log first, and standard error is then made
  // a copy of it, so that both share one file position.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // argv takes pointers to writable characters, so these strings are not const, and they must live
  // until posix_spawn returns.
  std::string conf = root + "/cupsd.conf";
  std::string files = root + "/cups-files.conf";
  char program[] = "/usr/sbin/cupsd";
  // Keeps cupsd in the foreground. Otherwise it would detach itself, and process_ would no longer
  // name the running scheduler.
  char foreground[] = "-f";
  char conf_flag[] = "-c";
  char files_flag[] = "-s";
  char* argv[] = {program, foreground, conf_flag, conf.data(), files_flag, files.data(), nullptr};
  const int spawned = posix_spawn(&server->process_, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // The destructor stops a process only where the number is above 0. posix_spawn returns its
    // error number instead of setting errno, hence strerror(spawned).
    server->process_ = -1;
    *problem = std::string("cannot start cupsd: ") + std::strerror(spawned);
    return nullptr;
  }
  // Up once it answers on its socket.
  const auto deadline = std::chrono::steady_clock::now() + start_timeout;
  while (run_command({"lpstat", "-r"}, server->server_variable()).output !=
         "scheduler is running\n") {
    // Gives up after 30 s, or at once where waitpid shows that cupsd has already ended, for
    // example over a bad configuration.
    if (std::chrono::steady_clock::now() > deadline ||
        waitpid(server->process_, nullptr, WNOHANG) == server->process_) {
      *problem = "cupsd did not start: " + read_file(output) + server->error_log();
      return nullptr;
    }
    std::this_thread::sleep_for(poll_interval);
  }
  return server;
}

CupsServer::~CupsServer() {
  if (process_ > 0) {
    stop_process(process_, std::chrono::seconds(10));
  }
  // With PPM2PCL_KEEP_CUPSD set, even to an empty value, the folder stays for a look at its logs
  // and output.
  if (!folder_.empty() && std::getenv("PPM2PCL_KEEP_CUPSD") == nullptr) {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
}

bool CupsServer::add_queue(const std::string& name, const std::string& ppd, std::string* problem) {
  const CommandResult result =
      run_command({"lpadmin", "-p", name, "-E", "-v", "file://" + device_file(name), "-P", ppd},
                  server_variable());
  if (result.status != 0) {
    *problem = "lpadmin: " + result.output;
    return false;
  }
  return true;
}

std::string CupsServer::device_file(const std::string& queue) const {
  return folder_ + "/out/" + queue + ".pcl";
}

int CupsServer::print(const std::string& queue, const std::vector<std::string>& options,
                      const std::string& file, std::string* problem) {
  // The options stand before the file, as the caller gave them, each word an argument of its own
  // without a shell in between.
  std::vector<std::string> words{"lp", "-d", queue};
  words.insert(words.end(), options.begin(), options.end());
  words.push_back(file);
  const CommandResult result = run_command(words, server_variable());
  // "request id is queue-12 (1 file(s))"
  const std::string marker = "request id is " + queue + "-";
  const std::size_t at = result.output.find(marker);
  if (result.status != 0 || at == std::string::npos) {
    *problem = "lp: " + result.output;
    return 0;
  }
  // atoi stops at the space after the number, so "queue-12 (1 file(s))" gives 12. CUPS numbers its
  // jobs from 1, which leaves 0 free to mean failure.
  return std::atoi(result.output.c_str() + at + marker.size());
}

// Asks again after each pause until the job stops or ends. When the time runs out, it returns the
// last state and message seen, or the defaults of JobOutcome where no answer came, so the caller
// must check the state.
JobOutcome CupsServer::wait_for_job(int job, std::chrono::seconds timeout,
                                    std::chrono::milliseconds poll) const {
  JobOutcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
  http_t* http = nullptr;
  while (std::chrono::steady_clock::now() < deadline) {
    if (http == nullptr) {
      http = httpConnect2(socket_.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000,
                          nullptr);
    }
    if (http != nullptr) {
      ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                   cupsUser());
      // cupsDoRequest frees the request, also when it fails; the response is for this code to
      // delete.
      ipp_t* response = cupsDoRequest(http, request, "/");
      if (response != nullptr) {
        if (ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
          outcome.state = ippGetInteger(state, 0);
        }
        if (ipp_attribute_t* message =
                ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT)) {
          // The text belongs to the response, so it must be read before ippDelete.
          outcome.message = ippGetString(message, 0, nullptr);
        }
        ippDelete(response);
      } else {
        // A connection that the server dropped is made anew.
        httpClose(http);
        http = nullptr;
      }
      // The job states are ordered: pending, held and processing are 3 to 5, stopped is 6, and
      // canceled, aborted and completed are 7 to 9. The comparison therefore ends the wait for a
      // stopped job as well as for a finished one.
      if (outcome.state >= IPP_JSTATE_STOPPED) {
        break;
      }
    }
    std::this_thread::sleep_for(poll);
  }
  if (http != nullptr) {
    httpClose(http);
  }
  return outcome;
}

// Also called by start for its report when cupsd does not come up, so the file may not be there
// yet.
std::string CupsServer::error_log() const {
  return read_file(folder_ + "/log/error_log");
}

std::string CupsServer::page_log() const {
  return read_file(folder_ + "/log/page_log");
}

// cupsd keeps its own copy of a queue's PPD, so this shows what the scheduler uses, not the file
// that was passed to add_queue.
std::string CupsServer::queue_ppd(const std::string& queue) const {
  return read_file(folder_ + "/ppd/" + queue + ".ppd");
}

std::string CupsServer::queue_status(const std::string& queue) const {
  return run_command({"lpstat", "-p", queue}, server_variable()).output;
}

}  // namespace ppm2pcl::testing
