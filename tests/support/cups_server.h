// A cupsd of the test's own, for printing through the driver as users do: its own folder under
// /tmp with its own configuration, the built filter as the only one in its server folder, and
// queues that print into files. Every folder on the way is open to user lp, who runs the
// filters. Starting it needs root (the filter must be root's), cupsd and the CUPS clients.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ppm2pcl::testing {

// The end of a job, as the server reports it through IPP.
struct JobOutcome {
  // The IPP job-state: 6 stopped (where CUPS leaves a job whose filter failed), 7 canceled,
  // 8 aborted, 9 completed; an earlier state where the job did not end in time, 0 if no answer
  // came.
  int state = 0;
  std::string message;  // job-printer-state-message: the filter's last INFO or ERROR line
};

inline constexpr int job_stopped = 6;
inline constexpr int job_completed = 9;

class CupsServer {
 public:
  // Starts cupsd with `filter` installed as the driver's filter, logging at `log_level` (the
  // tests keep every line for their reports; a benchmark keeps the scheduler quiet). Returns
  // nullptr with `problem` set where that cannot be done.
  static std::unique_ptr<CupsServer> start(const std::string& filter, std::string* problem,
                                           const std::string& log_level = "debug");
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  const std::string& folder() const { return folder_; }
  // The environment variable that points the CUPS clients at this server.
  std::string server_variable() const { return "CUPS_SERVER=" + socket_; }

  // Adds an enabled queue `name` with the PPD at `ppd`, printing into device_file(name).
  bool add_queue(const std::string& name, const std::string& ppd, std::string* problem);
  std::string device_file(const std::string& queue) const;

  // Prints `file` on `queue` with lp and these options before the file ("-n", "2", "-o",
  // "media=A4", ...). Returns the job id, or 0 with `problem` set.
  int print(const std::string& queue, const std::vector<std::string>& options,
            const std::string& file, std::string* problem);
  // Asks the server for the job's state (IPP Get-Job-Attributes) until the job has ended or
  // stopped, or `timeout` has passed.
  JobOutcome wait_for_job(int job, std::chrono::seconds timeout,
                          std::chrono::milliseconds poll = std::chrono::milliseconds(100)) const;

  // The scheduler's log, for reports of a test that failed.
  std::string error_log() const;
  // The page log: a line for every page that a filter reported.
  std::string page_log() const;
  // The PPD that the server keeps for `queue`.
  std::string queue_ppd(const std::string& queue) const;
  // What lpstat -p says of `queue` ("printer q is idle.  enabled since ...").
  std::string queue_status(const std::string& queue) const;

 private:
  CupsServer() = default;

  std::string folder_;
  std::string socket_;
  pid_t process_ = -1;
};

}  // namespace ppm2pcl::testing
