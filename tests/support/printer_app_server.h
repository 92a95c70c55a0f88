// A printer application server of the test's own, and a printer for it to print to: the server
// runs on 127.0.0.1 on a free port (or on every address of a network namespace of the test's),
// with its state file, spool folder, local socket and log in a folder of its own under /tmp,
// and is stopped by its process id; the printer is a listener on another free port of 127.0.0.1
// that keeps the bytes of every connection, as a socket printer takes a job. Clients speak IPP
// and HTTP to the server through libcups, over TCP, TLS or the local socket.
#pragma once

#include <cups/cups.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/login_helper_service.h"

namespace ppm2pcl::testing {

// A socket printer on 127.0.0.1, or another loopback address.
class SocketPrinter {
 public:
  // Listens on a free port at once, or only once listen() is called. With `hang_up_after`, it
  // drops each connection once it has taken that many bytes, as a printer that is switched off
  // in the middle of a job.
  explicit SocketPrinter(bool listening = true, std::size_t hang_up_after = 0,
                         const std::string& address = "127.0.0.1");
  ~SocketPrinter();
  SocketPrinter(const SocketPrinter&) = delete;
  SocketPrinter& operator=(const SocketPrinter&) = delete;

  int port() const { return port_; }
  std::string uri() const { return "socket://" + address_ + ":" + std::to_string(port_); }
  // Starts taking connections on the port, where it did not yet.
  void listen();
  // Takes no more than `bytes_per_second` from now on, as a slow printer; 0 for as fast as sent.
  void set_speed(std::size_t bytes_per_second) { speed_ = bytes_per_second; }
  // The bytes of each connection that has ended, in the order they came; waits up to `timeout`
  // for `count` of them.
  std::vector<std::string> jobs(std::size_t count, std::chrono::seconds timeout);

 private:
  void serve();

  std::string address_;
  int port_ = 0;
  std::size_t hang_up_after_ = 0;
  std::atomic<std::size_t> speed_{0};
  int socket_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<std::string> jobs_;
};

// The end of a job, as the server reports it.
struct PrintedJob {
  int id = 0;
  int state = 0;  // IPP job-state: 7 canceled, 8 aborted, 9 completed; earlier where not ended
  std::string message;  // job-state-message
  int impressions = 0;  // job-impressions-completed
};

inline constexpr int job_canceled = 7;
inline constexpr int job_aborted = 8;
inline constexpr int job_finished = 9;

// One IPP attribute of a request, as text: "name=value", its tag from the name.
using JobAttribute = std::pair<std::string, std::string>;

// How the server is started: more -o options, and a network namespace to run it in (made with
// `ip netns add`), where it listens on every address.
struct ServerSetup {
  std::vector<std::string> options;
  std::string network_namespace;
  std::string state;  // the state file's contents at the start, where not empty
  // Where not 0, the server runs as this user and group, in group lp, with its folder its own,
  // its socket given as the systemd unit gives it (a user without a name, as the unit's
  // DynamicUser is), and logins checked by the login helper on a socket of the test's.
  unsigned unprivileged_id = 0;
  // Where set, no -o spool-directory: the server makes its own spool.
  bool own_spool = false;
  // Where not 0, the port to listen on (a restart on the port of the server before it); a free
  // one otherwise.
  int port = 0;
  // More variables of the server's environment ("NAME=VALUE").
  std::vector<std::string> environment;
};

// How a client reaches the server, and who it says it is.
struct Access {
  enum class Via { tcp, tls, local_socket };
  Via via = Via::tcp;
  std::string user;  // an HTTP Basic login where not empty
  std::string password;
};

// The answer to a request of the web pages.
struct WebReply {
  int status = 0;  // the HTTP status; 0 where there was no answer
  std::string body;
  std::string location;  // the Location field of a redirect
};

class PrinterAppServer {
 public:
  // Starts the built program as a server; nullptr with `problem` set where it does not answer.
  static std::unique_ptr<PrinterAppServer> start(const std::string& program, std::string* problem,
                                                 const ServerSetup& setup = {});
  ~PrinterAppServer();
  PrinterAppServer(const PrinterAppServer&) = delete;
  PrinterAppServer& operator=(const PrinterAppServer&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return process_; }
  const std::string& folder() const { return folder_; }
  // The server's local socket (the main loop's, which its sub-commands find through the
  // environment of program_environment()).
  std::string socket_path() const { return folder_ + "/ppm2pcl-printer-app.sock"; }
  // What the sub-commands of the program need in their environment to reach this server.
  std::vector<std::string> program_environment() const;
  // The address that clients connect to: 127.0.0.1 unless changed.
  const std::string& address() const { return address_; }
  void set_address(const std::string& address) { address_ = address; }
  std::string printer_uri(const std::string& printer) const {
    return "ipp://" + address_ + ":" + std::to_string(port_) + "/ipp/print/" + printer;
  }
  std::string system_uri() const {
    return "ipp://" + address_ + ":" + std::to_string(port_) + "/ipp/system";
  }
  // Whether the server process still runs.
  bool running() const;
  // The server's log, for the report of a test that failed.
  std::string log() const;
  // The server's resident memory now (VmRSS) and at its highest so far (VmHWM), in kB.
  long resident_kb() const;
  long peak_resident_kb() const;
  // The processor time that the server has used so far, user and system, with that of the
  // processes it has started and waited for (Ghostscript among them), in seconds.
  double cpu_seconds() const;

  // Creates a printer of the pcl5c driver (or `driver`) that prints to `device_uri` (IPP
  // Create-Printer), as root through the local socket unless `access` says otherwise.
  bool create_printer(const std::string& name, const std::string& device_uri, std::string* problem,
                      const Access& access = {Access::Via::local_socket, "", ""},
                      const std::string& driver = "pcl5c") const;
  // A request of `operation` with its printer-uri (or system-uri where `printer` is empty) and
  // requesting-user-name; the caller adds the rest and hands it to send().
  ipp_t* new_request(ipp_op_t operation, const std::string& printer) const;
  // Sends `request` (and frees it), the way `access` says; the status, with its message in
  // `message` where given, and the answer in `response` (the caller's to free) where given.
  ipp_status_t send(ipp_t* request, const std::string& printer, const Access& access,
                    std::string* message = nullptr, ipp_t** response = nullptr) const;
  // A GET, or a POST of the form `form` (URL-encoded), of a web page, with the HTTP fields
  // `fields` (a browser's Origin, a forged Host) besides libcups's own.
  WebReply web_request(const std::string& path, const std::string& form, const Access& access,
                       const std::vector<std::pair<http_field_t, std::string>>& fields = {}) const;
  // A connection to the server, the way `access` says (the caller's to close).
  http_t* connect(const Access& access = {}) const;
  // The printer's attributes (Get-Printer-Attributes, through the local socket), each as
  // "name=value,value,..."; none for a printer that does not exist.
  std::vector<std::string> printer_attributes(const std::string& printer) const;

  // Sends `file` as a Print-Job of `format` with these attributes ("job-name", "copies"="2",
  // "sides"="two-sided-long-edge", "page-ranges"="2-3", "document-password"=..., "media-type"=...
  // for a media-col of that type). Retries while the server is busy, unless told not to. Returns
  // the job id, or 0 with `problem` set.
  int print_job(const std::string& printer, const std::string& file, const std::string& format,
                const std::vector<JobAttribute>& attributes, std::string* problem,
                bool retry_while_busy = true) const;
  // The same as a Create-Job and a Send-Document of the whole file. Returns the job id; minus the
  // job id, with `problem` set, where the job was made but its document refused.
  int create_and_send_job(const std::string& printer, const std::string& file,
                          const std::string& format, const std::vector<JobAttribute>& attributes,
                          std::string* problem, bool retry_while_busy = true) const;
  // Waits until the job has ended, or `timeout` has passed (asks once where it is 0).
  PrintedJob wait_for_job(const std::string& printer, int job, std::chrono::seconds timeout,
                          std::chrono::milliseconds poll = std::chrono::milliseconds(50)) const;
  // Cancels the job (Cancel-Job).
  bool cancel_job(const std::string& printer, int job) const;

 private:
  PrinterAppServer() = default;

  std::string folder_;
  std::unique_ptr<LoginHelperService> login_helper_;
  std::string address_ = "127.0.0.1";
  int port_ = 0;
  pid_t process_ = -1;
};

// A server as PrinterAppServer::start makes it, with the PDF that Ghostscript makes of
// `postscript` in its folder, as `*pdf`; nullptr, with `problem` set, where either fails.
std::unique_ptr<PrinterAppServer> start_with_pdf(const std::string& program,
                                                 const std::string& postscript, std::string* pdf,
                                                 std::string* problem,
                                                 const ServerSetup& setup = {});

// Runs `work` on a thread of its own inside the network namespace `name` (made with `ip netns
// add`), so that every connection it makes starts from there; waits for it. False, without
// running it, where the namespace cannot be entered.
bool in_network_namespace(const std::string& name, const std::function<void()>& work);

// The credentials of an HTTP Basic login (base64 of "user:password").
std::string basic_credentials(const std::string& user, const std::string& password);

// A free TCP port of 127.0.0.1, as the system hands one out.
int free_port();

}  // namespace ppm2pcl::testing
