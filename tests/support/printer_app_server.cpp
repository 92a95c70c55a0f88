/*
 * Runs the printer application under test as a child process, drives it over IPP and HTTP, and
 * plays the network printer that receives what it prints. PrinterAppServer::start() makes a
 * temporary folder for the server's state, log, spool and sockets, spawns the program and returns
 * only once its local socket answers; the destructor stops the child and then clears the folder. A
 * test then usually creates a printer whose device URI leads to a SocketPrinter, submits a file,
 * and passes the job number it gets to wait_for_job(). The request methods open a connection of
 * their own through connect_for() and close it before they return, so they share only the server's
 * port, folder and process. SocketPrinter gathers the bytes of a connection on its own thread and
 * hands finished jobs to the test's thread under a mutex.
 */
#include "support/printer_app_server.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_processes.h"
#include "support/ghostscript_pages.h"
#include "support/runs.h"
#include "support/serving_thread.h"

// POSIX leaves it to the program to declare environ; start() copies the child's environment from
// it.
extern char** environ;

namespace ppm2pcl::testing {

namespace {

// start() gives up on a server that has not answered within start_timeout and tries its socket
// every poll_interval; stop_timeout is what the destructor grants the process to end.
constexpr auto start_timeout = std::chrono::seconds(30);
constexpr auto poll_interval = std::chrono::milliseconds(50);
constexpr auto stop_timeout = std::chrono::seconds(40);

// The host is a numeric IPv4 address, since inet_pton looks up no names. Port 0 leaves the choice
// of a port to the kernel at bind, which free_port() builds on.
sockaddr_in loopback(int port, const char* host = "127.0.0.1") {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, host, &address.sin_addr);
  return address;
}

// Whether a process listens on the local socket at `path`.
bool socket_answers(const std::string& path) {
  // With AF_LOCAL the host argument is the socket's path and the port is unused. Connecting is the
  // whole test, no request is sent, and the 1000 ms limit keeps one try from holding up the loop
  // in start().
  http_t* http =
      httpConnect2(path.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr);
  if (http == nullptr) {
    return false;
  }
  httpClose(http);
  return true;
}

// The supplementary groups of the systemd unit's user, as numbers: lp and shadow.
std::string groups_of_unit() {
  std::string list;
  for (const char* name : {"lp"}) {
    // A group that this system lacks is left out. The result is a comma-separated list, the form
    // that setpriv takes for --groups in start().
    if (const group* found = getgrnam(name)) {
      list += (list.empty() ? "" : ",") + std::to_string(found->gr_gid);
    }
  }
  return list;
}

// An attribute of a job request, with the tag its name calls for.
void add_job_attribute(ipp_t* request, const JobAttribute& attribute) {
  const std::string& name = attribute.first;
  const std::string& value = attribute.second;
  // Both values are numbers on the wire but carry different IPP tags: copies is an integer and
  // print-quality an enum, so "4" for the quality goes out as enum 4, normal.
  if (name == "copies" || name == "print-quality") {
    ippAddInteger(request, IPP_TAG_JOB, name == "copies" ? IPP_TAG_INTEGER : IPP_TAG_ENUM,
                  name.c_str(), std::atoi(value.c_str()));
  } else if (name == "page-ranges") {
    // atoi stops at the dash, so "2-5" gives first 2 and last 5; a lone "3" has no dash and
    // becomes the range 3 to 3.
    const std::size_t dash = value.find('-');
    const int first = std::atoi(value.c_str());
    const int last = dash == std::string::npos ? first : std::atoi(value.c_str() + dash + 1);
    ippAddRange(request, IPP_TAG_JOB, "page-ranges", first, last);
  } else if (name == "media-type") {
    // The kind of paper, as a member of the job's media-col.
    ipp_t* media_col = ippNew();
    // Members of a collection belong to no attribute group of their own, hence IPP_TAG_ZERO here
    // and in the overrides below.
    ippAddString(media_col, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-type", nullptr, value.c_str());
    ippAddCollection(request, IPP_TAG_JOB, "media-col", media_col);
    // ippAddCollection takes its own reference to the collection, so this drops only ours and the
    // request keeps the values.
    ippDelete(media_col);
  } else if (name == "overrides") {
    // "PAGES KEY=VALUE ...|PAGES ...": media and sides as they stand, media-size-name,
    // media-source and media-type in a media-col.
    std::vector<ipp_t*> overrides;
    // For example, "1-2 sides=one-sided|3 media-source=tray-2" gives two collections: pages 1 to 2
    // with sides, and pages 3 to 3 with a media-col that holds media-source.
    std::istringstream list(value);
    for (std::string one; std::getline(list, one, '|');) {
      std::istringstream words(one);
      std::string pages;
      words >> pages;
      ipp_t* override_values = ippNew();
      const std::size_t dash = pages.find('-');
      const int first = std::atoi(pages.c_str());
      const int last = dash == std::string::npos ? first : std::atoi(pages.c_str() + dash + 1);
      ippAddRange(override_values, IPP_TAG_ZERO, "pages", first, last);
      // Made at the first key that needs it, so that an override of only media or sides carries no
      // empty media-col.
      ipp_t* media_col = nullptr;
      for (std::string word; words >> word;) {
        // The split is at the first equals sign, so a setting may itself contain further ones.
        const std::string key = word.substr(0, word.find('='));
        const std::string setting = word.substr(word.find('=') + 1);
        if (key == "media" || key == "sides") {
          ippAddString(override_values, IPP_TAG_ZERO, IPP_TAG_KEYWORD, key.c_str(), nullptr,
                       setting.c_str());
        } else {
          if (media_col == nullptr) {
            media_col = ippNew();
          }
          ippAddString(media_col, IPP_TAG_ZERO, IPP_TAG_KEYWORD, key.c_str(), nullptr,
                       setting.c_str());
        }
      }
      if (media_col != nullptr) {
        ippAddCollection(override_values, IPP_TAG_ZERO, "media-col", media_col);
        ippDelete(media_col);
      }
      overrides.push_back(override_values);
    }
    // The overrides are one attribute with several collection values, so they are gathered first
    // and added in a single call; adding them one by one would make several attributes of the same
    // name.
    ippAddCollections(request, IPP_TAG_JOB, "overrides", static_cast<int>(overrides.size()),
                      const_cast<const ipp_t**>(overrides.data()));
    for (ipp_t* override_values : overrides) {
      ippDelete(override_values);
    }
  } else if (name == "printer-resolution") {
    // One number serves both directions: "600" asks for 600 by 600 dots per inch.
    const int dpi = std::atoi(value.c_str());
    ippAddResolution(request, IPP_TAG_JOB, "printer-resolution", IPP_RES_PER_INCH, dpi, dpi);
  } else {
    // Any other name is sent as a keyword, so an attribute of another syntax needs a branch of its
    // own above.
    ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, name.c_str(), nullptr, value.c_str());
  }
}

std::string attribute_text(ipp_attribute_t* attribute) {
  // A value whose text is longer than the buffer is cut to fit, with its terminating zero.
  char buffer[8192];
  ippAttributeString(attribute, buffer, sizeof buffer);
  return std::string(ippGetName(attribute)) + "=" + buffer;
}

// The job's name (`job-name` of the attributes, or the file's name), the operation attributes
// among them, and then the job's group.
void add_job_attributes(ipp_t* request, const std::string& file,
                        const std::vector<JobAttribute>& attributes) {
  // IPP wants the operation group before the job group, and attributes are written in the order
  // they are added; hence the separate passes over the same list. Where job-name is given more
  // than once, the last one counts.
  std::string name = std::filesystem::path(file).filename().string();
  for (const JobAttribute& attribute : attributes) {
    if (attribute.first == "job-name") {
      name = attribute.second;
    }
  }
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
  for (const JobAttribute& attribute : attributes) {
    if (attribute.first == "document-password") {
      // An octet string is sent by its length, so the password goes out byte for byte.
      ippAddOctetString(request, IPP_TAG_OPERATION, "document-password", attribute.second.data(),
                        static_cast<int>(attribute.second.size()));
    }
  }
  for (const JobAttribute& attribute : attributes) {
    if (attribute.first != "document-password" && attribute.first != "job-name") {
      add_job_attribute(request, attribute);
    }
  }
}

// Opens a blocking connection by the route that the access names, waiting at most 30 seconds, or
// returns null. The caller closes it. TLS is negotiated at once with HTTP_ENCRYPTION_ALWAYS; the
// local socket needs neither address nor port.
http_t* connect_for(const PrinterAppServer& server, const Access& access) {
  if (access.via == Access::Via::local_socket) {
    return httpConnect2(server.socket_path().c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER,
                        1, 30000, nullptr);
  }
  return httpConnect2(
      server.address().c_str(), server.port(), nullptr, AF_UNSPEC,
      access.via == Access::Via::tls ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_NEVER, 1, 30000,
      nullptr);
}

}  // namespace

std::string basic_credentials(const std::string& user, const std::string& password) {
  const std::string login = user + ":" + password;
  // Base64 turns each 3 bytes into 4 characters, so twice the length plus 8 leaves room for
  // padding and the terminating zero: "user:pass" has 9 bytes, gets a buffer of 26 and fills 12 of
  // it. The resize below cuts the string to those 12.
  std::string encoded(login.size() * 2 + 8, '\0');
  httpEncode64_2(encoded.data(), static_cast<int>(encoded.size()), login.data(),
                 static_cast<int>(login.size()));
  encoded.resize(std::strlen(encoded.c_str()));
  return encoded;
}

// The PDF is written after the start because it goes into the server's own folder, which exists
// only from then on and takes the PDF with it when it is removed. "/a/page.ps" becomes "page.pdf"
// there.
std::unique_ptr<PrinterAppServer> start_with_pdf(const std::string& program,
                                                 const std::string& postscript, std::string* pdf,
                                                 std::string* problem, const ServerSetup& setup) {
  std::unique_ptr<PrinterAppServer> server = PrinterAppServer::start(program, problem, setup);
  if (server) {
    *pdf = server->folder() + "/" + std::filesystem::path(postscript).stem().string() + ".pdf";
    if (!write_pdf(postscript, *pdf)) {
      *problem = "Ghostscript (gs) is needed for this test";
      // Stops the server again, so that a null result is the one sign of failure for both steps.
      server.reset();
    }
  }
  return server;
}

// Binds to port 0 so that the kernel picks an unused port, reads the choice back with getsockname,
// and closes the socket so that the caller can bind the port itself.
int free_port() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  close(listener);
  return ntohs(address.sin_port);
}

// The port is settled even when the printer does not listen yet, so a test can name a printer that
// is switched off and bring it up later with listen(). A hang_up_after of 0 means never to hang
// up.
SocketPrinter::SocketPrinter(bool listening, std::size_t hang_up_after, const std::string& address)
    : address_(address), hang_up_after_(hang_up_after) {
  port_ = free_port();
  // The pipe has to exist before listen() starts the thread, because serve() watches its reading
  // end to learn when to stop.
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    return;
  }
  if (listening) {
    listen();
  }
}

void SocketPrinter::listen() {
  // A second call does nothing, so there is never more than one socket and one thread.
  if (socket_ >= 0) {
    return;
  }
  socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int reuse = 1;
  // Lets the bind succeed although earlier connections on this port may still be in TIME_WAIT.
  setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  const sockaddr_in address = loopback(port_, address_.c_str());
  bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::listen(socket_, 16);
  // Started last, when the socket that serve() waits on is bound and listening.
  thread_ = std::thread(&SocketPrinter::serve, this);
}

SocketPrinter::~SocketPrinter() {
  // The thread uses the members, so it has to end before they are destroyed; a std::thread
  // destroyed while still joinable would also terminate the program.
  stop_serving(thread_, wake_, socket_);
}

// Takes one connection at a time; further senders wait in the listen queue. The jobs therefore
// stand in the order in which their connections were accepted.
void SocketPrinter::serve() {
  for (;;) {
    if (!wait_for_socket(socket_, wake_[0])) {
      return;
    }
    const int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      continue;
    }
    std::string bytes;
    char buffer[1 << 16];
    const auto opened = std::chrono::steady_clock::now();
    // Ends when the sender closes its side or the read fails; in both cases what has arrived is
    // kept as the job.
    for (ssize_t got; (got = read(connection, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(got));
      // Read anew for each piece, since speed_ is atomic and may be changed while a job is coming
      // in. 0 means no limit. The due time is counted from the opening and the total so far, so
      // waits do not add up errors: at 100000 bytes a second, 65536 bytes are due 655 ms after the
      // opening.
      if (const std::size_t speed = speed_.load(); speed != 0) {
        // A slow printer takes no more than its speed: the sender waits (and the printer's end
        // does not).
        const auto until = opened + std::chrono::microseconds(bytes.size() * 1000000 / speed);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd wake{wake_[0], POLLIN, 0};
        // Poll serves as a sleep that the wake pipe can cut short, so stopping a slow printer does
        // not have to wait for the pause to pass.
        if (left.count() > 0 && poll(&wake, 1, static_cast<int>(left.count())) > 0) {
          break;
        }
      }
      // Checked after the whole piece is added, so the recorded job has at least hang_up_after_
      // bytes and may have more. A job that is cut off is still recorded.
      if (hang_up_after_ != 0 && bytes.size() >= hang_up_after_) {
        // A reset, so that the sender's next write fails at once.
        const linger abort_at_close{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort_at_close, sizeof abort_at_close);
        break;
      }
    }
    close(connection);
    // A connection that sends nothing is no job: PAPPL opens one to ask a printer's state.
    if (bytes.empty()) {
      continue;
    }
    // Held only to hand over the finished job, so jobs() can look at the list while a long one is
    // still arriving.
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(bytes));
    ended_.notify_all();
  }
}

// The count is the total since the printer was made, not the number of new jobs. All jobs so far
// are returned as a copy, which after a timeout can be fewer than count, so the caller checks the
// size.
std::vector<std::string> SocketPrinter::jobs(std::size_t count, std::chrono::seconds timeout) {
  std::unique_lock lock(mutex_);
  ended_.wait_for(lock, timeout, [&] { return jobs_.size() >= count; });
  return jobs_;
}

// Prepares the folder, the command line and the environment, spawns the program and waits for it.
// A failure after the folder is made returns null with the problem set, and the destructor of the
// half-made server then stops what runs and clears up.
std::unique_ptr<PrinterAppServer> PrinterAppServer::start(const std::string& program,
                                                          std::string* problem,
                                                          const ServerSetup& setup) {
  std::unique_ptr<PrinterAppServer> server(new PrinterAppServer);
  char folder_template[] = "/tmp/ppm2pcl-printer-app-XXXXXX";
  if (mkdtemp(folder_template) == nullptr) {
    *problem = "cannot make a folder for the server";
    return nullptr;
  }
  // mkdtemp makes the folder with mode 0700, for its owner alone; the permissions below widen it
  // to 0755.
  server->folder_ = folder_template;
  // Other users reach the local socket in it, as they reach the unit's.
  std::filesystem::permissions(server->folder_, std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
  std::filesystem::create_directories(server->folder_ + "/spool");
  // A given state is written before the spawn, so the server finds its printers already there as
  // it starts.
  if (!setup.state.empty()) {
    std::ofstream(server->folder_ + "/printers.state") << setup.state;
  }
  server->port_ = setup.port != 0 ? setup.port : free_port();
  std::vector<std::string> words;
  if (!setup.network_namespace.empty()) {
    words = {"/usr/sbin/ip", "netns", "exec", setup.network_namespace};
  }
  // setpriv gives up root for the plain user and then executes the program in its own place, so
  // process_ is the server's own process and the readings from /proc are the server's.
  if (setup.unprivileged_id != 0) {
    const std::string id = std::to_string(setup.unprivileged_id);
    words = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--groups=" + groups_of_unit(),
             "--inh-caps=-all"};
    // Comes after the spool folder and the state file are made, so that the unprivileged server
    // can write to them. The iterator does not visit the folder itself, which the chown after the
    // loop hands over.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server->folder_)) {
      chown(entry.path().c_str(), setup.unprivileged_id, setup.unprivileged_id);
    }
    chown(server->folder_.c_str(), setup.unprivileged_id, setup.unprivileged_id);
  }
  words.insert(words.end(),
               {program, "server", "-o", "server-port=" + std::to_string(server->port_), "-o",
                "state-file=" + server->folder_ + "/printers.state", "-o",
                "log-file=" + server->folder_ + "/log", "-o", "log-level=debug"});
  if (!setup.own_spool) {
    words.insert(words.end(), {"-o", "spool-directory=" + server->folder_ + "/spool"});
  }
  // In a network namespace the server is to be reached by that namespace's addresses, so it is
  // tied to loopback only outside one.
  if (setup.network_namespace.empty()) {
    words.insert(words.end(), {"-o", "listen-hostname=127.0.0.1"});
  }
  if (setup.unprivileged_id != 0) {
    words.insert(words.end(), {"-o", "local-socket=" + server->socket_path()});
    const std::string login_socket = server->folder_ + "/login.sock";
    // The helper has to be listening before the server is told its socket. The server object owns
    // it, so it lives as long as the server does.
    server->login_helper_ = std::make_unique<LoginHelperService>(program + "-login", login_socket);
    if (!server->login_helper_->listening()) {
      *problem = "cannot serve the login helper at " + login_socket;
      return nullptr;
    }
    words.insert(words.end(), {"-o", "login-socket=" + login_socket});
  }
  for (const std::string& option : setup.options) {
    words.insert(words.end(), {"-o", option});
  }
  // The vector holds plain pointers for the spawn, so words stays unchanged from here on; the same
  // goes for variables below.
  std::vector<char*> argv = argument_vector(words);
  // The main loop of a server run by root puts its socket in $SNAP_COMMON where that is set,
  // and in /run otherwise, which every server of the tests would share.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    // The inherited SNAP_COMMON is dropped, and TMPDIR too where a new one is added below: with
    // two entries of one name, getenv usually finds the first, and the inherited one would win.
    if (std::strncmp(*variable, "SNAP_COMMON=", 12) != 0 &&
        ((setup.unprivileged_id == 0 && !setup.own_spool) ||
         std::strncmp(*variable, "TMPDIR=", 7) != 0)) {
      variables.emplace_back(*variable);
    }
  }
  variables.push_back("SNAP_COMMON=" + server->folder_);
  variables.insert(variables.end(), setup.environment.begin(), setup.environment.end());
  if (setup.unprivileged_id != 0 || setup.own_spool) {
    variables.push_back("TMPDIR=" + server->folder_);
  }
  std::vector<char*> environment = argument_vector(variables);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = server->folder_ + "/output";
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Follows the opening of standard output, which it duplicates, so both streams land in one file
  // that a failed start can quote.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // posix_spawn does not search PATH, so the first word has to be a path; this is why ip and
  // setpriv are named in full. It returns the error number instead of setting errno.
  const int spawned = posix_spawn(&server->process_, words[0].c_str(), &actions, nullptr,
                                  argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    *problem = "cannot start " + program + ": " + std::strerror(spawned);
    return nullptr;
  }
  // The TCP listeners are made before the main loop's socket.
  const auto deadline = std::chrono::steady_clock::now() + start_timeout;
  while (!socket_answers(server->socket_path())) {
    // Looking at the process too makes a server that dies at once fail at once, with its output
    // and log in the problem, instead of after the full timeout.
    if (!server->running() || std::chrono::steady_clock::now() > deadline) {
      *problem = "the server does not answer: " + read_file(output) + server->log();
      return nullptr;
    }
    std::this_thread::sleep_for(poll_interval);
  }
  return server;
}

PrinterAppServer::~PrinterAppServer() {
  if (process_ > 0) {
    // The process is stopped before its folder goes, since it writes its log and state there.
    stop_process(process_, stop_timeout);
  }
  // With this variable set, to whatever value, the folder stays behind so that the log and output
  // can be read after the test.
  if (std::getenv("PPM2PCL_KEEP_PRINTER_APP") == nullptr) {
    std::filesystem::remove_all(folder_);
  }
}

bool PrinterAppServer::running() const {
  // kill with signal 0 also succeeds for a child that has ended but is not yet reaped; waitpid
  // tells the two apart, returning 0 only while the child still runs. When it has ended, this call
  // reaps it.
  return process_ > 0 && kill(process_, 0) == 0 && waitpid(process_, nullptr, WNOHANG) == 0;
}

std::string PrinterAppServer::log() const {
  return read_file(folder_ + "/log");
}

namespace {

long status_kb(pid_t process, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    // A line such as "VmRSS:     5120 kB" is matched by its start, and atol skips the blanks and
    // stops before the unit, giving 5120. Without the process or the field the result is 0.
    if (line.rfind(field, 0) == 0) {
      return std::atol(line.c_str() + field.size());
    }
  }
  return 0;
}

}  // namespace

long PrinterAppServer::resident_kb() const {
  return status_kb(process_, "VmRSS:");
}

// The kernel keeps this as a high-water mark, so it shows a peak between two readings that
// resident_kb() would miss.
long PrinterAppServer::peak_resident_kb() const {
  return status_kb(process_, "VmHWM:");
}

// Counts user and system time, including that of children the server has waited for. With 100
// ticks a second, 250 ticks give 2.5. It is 0 where the process can't be read.
double PrinterAppServer::cpu_seconds() const {
  const std::optional<ProcessStat> stat = process_stat(std::to_string(process_));
  if (!stat || stat->fields.size() < 15) {
    return 0;
  }
  // utime, stime, cutime and cstime, in clock ticks.
  double ticks = 0;
  for (std::size_t index = 11; index < 15; ++index) {
    ticks += std::atof(stat->fields[index].c_str());
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool PrinterAppServer::create_printer(const std::string& name, const std::string& device_uri,
                                      std::string* problem, const Access& access,
                                      const std::string& driver) const {
  ipp_t* request = new_request(IPP_OP_CREATE_PRINTER, "");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "printer-service-type", nullptr,
               "print");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "smi55357-driver", nullptr,
               driver.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "smi55357-device-uri", nullptr,
               device_uri.c_str());
  ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, name.c_str());
  std::string message;
  const ipp_status_t status = send(request, "", access, &message);
  // IPP numbers its plain successes 0 to 2, the last being ok with conflicting attributes, so
  // whatever lies above is taken as a failure, here and in the other requests.
  if (status > IPP_STATUS_OK_CONFLICTING) {
    *problem = "Create-Printer: " + message;
    return false;
  }
  return true;
}

// Another run of the program given these variables looks in this server's folder, as start() sets
// them for the server, and not in a place shared with other servers.
std::vector<std::string> PrinterAppServer::program_environment() const {
  return {"SNAP_COMMON=" + folder_, "TMPDIR=" + folder_};
}

// An empty printer name addresses the system itself. The target URI comes right after the charset
// and language that ippNewRequest adds, as IPP asks. The caller owns the request until it passes
// it on to send() or libcups.
ipp_t* PrinterAppServer::new_request(ipp_op_t operation, const std::string& printer) const {
  ipp_t* request = ippNewRequest(operation);
  if (printer.empty()) {
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "system-uri", nullptr,
                 system_uri().c_str());
  } else {
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printer_uri(printer).c_str());
  }
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "tester");
  return request;
}

// Takes over the request in every case: cupsDoRequest frees it, and a failed connection deletes it
// here. An answer handed out through response belongs to the caller, who deletes it; when no
// connection is made, response is left untouched.
ipp_status_t PrinterAppServer::send(ipp_t* request, const std::string& printer,
                                    const Access& access, std::string* message,
                                    ipp_t** response) const {
  http_t* http = connect_for(*this, access);
  if (http == nullptr) {
    ippDelete(request);
    if (message != nullptr) {
      *message = "cannot connect to the server";
    }
    return IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
  }
  if (!access.user.empty()) {
    // Set beforehand, so the credentials go with the first request and libcups need not ask for a
    // password.
    httpSetAuthString(http, "Basic", basic_credentials(access.user, access.password).c_str());
  }
  const std::string resource = printer.empty() ? "/ipp/system" : "/ipp/print/" + printer;
  ipp_t* answer = cupsDoRequest(http, request, resource.c_str());
  if (response != nullptr) {
    *response = answer;
  } else {
    ippDelete(answer);
  }
  // libcups keeps the last error for each thread, so it is read before another request can replace
  // it.
  const ipp_status_t status = cupsLastError();
  if (message != nullptr) {
    *message = std::string(ippErrorString(status)) + " " + cupsLastErrorString();
  }
  httpClose(http);
  return status;
}

// An empty form makes a GET, any other a POST of the form as it stands, already URL-encoded. If
// the connection or the sending fails, the reply keeps its initial values.
WebReply PrinterAppServer::web_request(
    const std::string& path, const std::string& form, const Access& access,
    const std::vector<std::pair<http_field_t, std::string>>& fields) const {
  WebReply reply;
  http_t* http = connect_for(*this, access);
  if (http == nullptr) {
    return reply;
  }
  httpClearFields(http);
  if (!access.user.empty()) {
    httpSetAuthString(http, "Basic", basic_credentials(access.user, access.password).c_str());
    // cupsDoRequest adds the credentials by itself, but a plain httpGet or httpPost sends only the
    // fields that are set, so the header is filled in here, after the clearing above.
    httpSetField(http, HTTP_FIELD_AUTHORIZATION, httpGetAuthString(http));
  }
  for (const auto& [field, value] : fields) {
    httpSetField(http, field, value.c_str());
  }
  bool sent = false;
  if (form.empty()) {
    sent = httpGet(http, path.c_str()) == 0;
  } else {
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/x-www-form-urlencoded");
    // Announces the exact length of the body, which the write below has to match for the request
    // to count as sent.
    httpSetLength(http, form.size());
    sent = httpPost(http, path.c_str()) == 0 &&
           httpWrite2(http, form.data(), form.size()) == static_cast<ssize_t>(form.size());
  }
  if (sent) {
    http_status_t status;
    // httpUpdate returns HTTP_STATUS_CONTINUE while the header is still coming in; the loop leaves
    // with the final status, and only then are the fields and the body read.
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
    reply.status = status;
    reply.location = httpGetField(http, HTTP_FIELD_LOCATION);
    char buffer[8192];
    for (ssize_t got; (got = httpRead2(http, buffer, sizeof buffer)) > 0;) {
      reply.body.append(buffer, static_cast<std::size_t>(got));
    }
  }
  httpClose(http);
  return reply;
}

// For tests that speak to the server themselves; the caller closes the connection.
http_t* PrinterAppServer::connect(const Access& access) const {
  return connect_for(*this, access);
}

bool in_network_namespace(const std::string& name, const std::function<void()>& work) {
  bool entered = false;
  // setns moves only the calling thread, so the work gets a thread of its own and the rest of the
  // test stays in its own network. An exception that leaves work would end the program, as it
  // cannot pass out of a thread.
  std::thread thread([&] {
    // The directory in which "ip netns add" keeps the named namespaces. If the file can't be
    // opened or entered, work is not run and the result is false.
    const int namespace_file = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    entered = namespace_file >= 0 && setns(namespace_file, CLONE_NEWNET) == 0;
    if (namespace_file >= 0) {
      close(namespace_file);
    }
    if (entered) {
      work();
    }
  });
  thread.join();
  return entered;
}

std::vector<std::string> PrinterAppServer::printer_attributes(const std::string& printer) const {
  std::vector<std::string> attributes;
  http_t* http = connect_for(*this, {Access::Via::local_socket, "", ""});
  if (http == nullptr) {
    return attributes;
  }
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printer_uri(printer).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "tester");
  ipp_t* response = cupsDoRequest(http, request, ("/ipp/print/" + printer).c_str());
  if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    ippDelete(response);
    httpClose(http);
    return attributes;
  }
  for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute != nullptr;
       attribute = ippNextAttribute(response)) {
    // The list also holds nameless separators between the attribute groups, which have no text to
    // give.
    if (ippGetName(attribute) != nullptr) {
      attributes.push_back(attribute_text(attribute));
    }
  }
  ippDelete(response);
  httpClose(http);
  return attributes;
}

// Sends the file in a single Print-Job and returns the job's number, or 0 with the problem set.
// With retry_while_busy, a busy server is asked up to 600 times with 100 ms between, so for at
// least a minute; a failed connection ends the attempts at once.
int PrinterAppServer::print_job(const std::string& printer, const std::string& file,
                                const std::string& format,
                                const std::vector<JobAttribute>& attributes, std::string* problem,
                                bool retry_while_busy) const {
  for (int attempt = 0; attempt < 600; ++attempt) {
    http_t* http = connect_for(*this, {});
    if (http == nullptr) {
      *problem = "cannot connect to the server";
      return 0;
    }
    // Built anew for each attempt, because cupsDoFileRequest frees the request it is given.
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printer_uri(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 "tester");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 format.c_str());
    add_job_attributes(request, file, attributes);
    ipp_t* response =
        cupsDoFileRequest(http, request, ("/ipp/print/" + printer).c_str(), file.c_str());
    const ipp_status_t status = cupsLastError();
    int job = 0;
    if (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)) {
      job = ippGetInteger(id, 0);
    }
    ippDelete(response);
    httpClose(http);
    if ((status == IPP_STATUS_ERROR_BUSY || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) &&
        retry_while_busy) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    // Both are needed: a success status and a job number. Without an answer ippFindAttribute finds
    // nothing and the number stays 0.
    if (status > IPP_STATUS_OK_CONFLICTING || job == 0) {
      *problem = std::string("Print-Job: ") + ippErrorString(status) + " " + cupsLastErrorString();
      return 0;
    }
    return job;
  }
  *problem = "Print-Job: the server stayed busy";
  return 0;
}

// Does in two requests, Create-Job and then Send-Document over the same connection, what
// print_job() does in one. Only the first is repeated while the server is busy, since after it the
// job exists and a repeat would make a second one.
int PrinterAppServer::create_and_send_job(const std::string& printer, const std::string& file,
                                          const std::string& format,
                                          const std::vector<JobAttribute>& attributes,
                                          std::string* problem, bool retry_while_busy) const {
  for (int attempt = 0; attempt < 600; ++attempt) {
    http_t* http = connect_for(*this, {});
    if (http == nullptr) {
      *problem = "cannot connect to the server";
      return 0;
    }
    const std::string resource = "/ipp/print/" + printer;
    ipp_t* request = new_request(IPP_OP_CREATE_JOB, printer);
    add_job_attributes(request, file, attributes);
    ipp_t* response = cupsDoRequest(http, request, resource.c_str());
    int job = 0;
    if (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)) {
      job = ippGetInteger(id, 0);
    }
    ippDelete(response);
    if (job == 0) {
      // Read before the connection is closed and before the next attempt, so it is the status of
      // this Create-Job.
      const ipp_status_t status = cupsLastError();
      httpClose(http);
      if ((status == IPP_STATUS_ERROR_BUSY || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) &&
          retry_while_busy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      *problem = std::string("Create-Job: ") + ippErrorString(status) + " " + cupsLastErrorString();
      return 0;
    }
    request = new_request(IPP_OP_SEND_DOCUMENT, printer);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 format.c_str());
    // IPP has the client mark the last document; until then the job stays open for more.
    ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
    ippDelete(cupsDoFileRequest(http, request, resource.c_str(), file.c_str()));
    const ipp_status_t status = cupsLastError();
    httpClose(http);
    if (status > IPP_STATUS_OK_CONFLICTING) {
      *problem = std::string("Send-Document of job ") + std::to_string(job) + ": " +
                 ippErrorString(status) + " " + cupsLastErrorString();
      // The negative number tells the caller that the job was made but its document failed: job 7
      // gives -7, so the job can still be looked up or cancelled. A failure before the job exists
      // gives 0.
      return -job;
    }
    return job;
  }
  *problem = "Create-Job: the server stayed busy";
  return 0;
}

// Asks for the job's state until it is over or the time is up, and returns what was last heard, so
// after a timeout the state is one of an unfinished job. The deadline is checked after asking, so
// even a timeout of 0 asks once.
PrintedJob PrinterAppServer::wait_for_job(const std::string& printer, int job,
                                          std::chrono::seconds timeout,
                                          std::chrono::milliseconds poll) const {
  PrintedJob printed;
  printed.id = job;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    http_t* http = connect_for(*this, {});
    // A failed connection is passed over and tried again at the next poll, with the values heard
    // before kept.
    if (http != nullptr) {
      ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                   printer_uri(printer).c_str());
      ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                   "tester");
      ipp_t* response = cupsDoRequest(http, request, ("/ipp/print/" + printer).c_str());
      if (ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
        printed.state = ippGetInteger(state, 0);
      }
      if (ipp_attribute_t* message =
              ippFindAttribute(response, "job-state-message", IPP_TAG_TEXT)) {
        printed.message = ippGetString(message, 0, nullptr);
      }
      if (ipp_attribute_t* count =
              ippFindAttribute(response, "job-impressions-completed", IPP_TAG_INTEGER)) {
        printed.impressions = ippGetInteger(count, 0);
      }
      ippDelete(response);
      httpClose(http);
    }
    // Canceled, aborted and completed are the highest IPP job states, 7 to 9, so one comparison
    // covers all the ways a job ends.
    if (printed.state >= IPP_JSTATE_CANCELED || std::chrono::steady_clock::now() >= deadline) {
      return printed;
    }
    std::this_thread::sleep_for(poll);
  }
}

// True means that the server accepted the request; wait_for_job() tells when the job has really
// ended.
bool PrinterAppServer::cancel_job(const std::string& printer, int job) const {
  http_t* http = connect_for(*this, {});
  if (http == nullptr) {
    return false;
  }
  ipp_t* request = ippNewRequest(IPP_OP_CANCEL_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printer_uri(printer).c_str());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "tester");
  ippDelete(cupsDoRequest(http, request, ("/ipp/print/" + printer).c_str()));
  httpClose(http);
  return cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
}

}  // namespace ppm2pcl::testing
