// The printer application under a busy office's load for a while (PPM2PCL_SOAK_SECONDS, 30 by
// default): eight clients that each keep up to three jobs of their own open, Print-Job and
// Create-Job with Send-Document in turn, in six formats, some with two copies, some two-sided,
// one in eight cancelled as soon as it is sent; a client that polls the printers and jobs, one
// that loads the web pages, root's sub-commands changing defaults and adding and deleting a
// printer, and bursts in which every client uploads at once while the defaults change ten times
// a second, so that the state is saved again and again. Three printers: two that take 2 MB/s,
// one as fast as it is sent.
//
// A watchdog fails the run where a request stays unanswered for a minute, and prints every
// thread's stack of the server (gdb). Afterwards every job must have ended as it should: each
// accepted job that was not cancelled completed and reached its printer once, whole and alone,
// each cancelled one ended canceled, none waits; the server still answers, its memory and open
// files stayed bounded, and its printers printed their jobs in the order they came.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/images.h"
#include "support/job_parser.h"
#include "support/pclxl_reader.h"
#include "support/printer_app_server.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using Clock = std::chrono::steady_clock;
using testing::JobAttribute;
using testing::PrinterAppServer;

const std::string program = PPM2PCL_PRINTER_APP;

// A request unanswered this long means a server that no longer answers.
constexpr auto answer_limit = std::chrono::seconds(60);
constexpr int clients = 8;
constexpr int open_jobs_per_client = 3;
// No job waits while this many later jobs of its printer print.
constexpr int overtaken_at_most = 10;

std::chrono::seconds soak_time() {
  const char* seconds = std::getenv("PPM2PCL_SOAK_SECONDS");
  return std::chrono::seconds(seconds != nullptr ? std::max(10, std::atoi(seconds)) : 30);
}

// The printers of the run, by driver: two slow, one fast.
struct SoakPrinter {
  std::string name;
  std::string driver;
  std::size_t speed;  // bytes a second; 0 for as fast as sent
  std::unique_ptr<testing::SocketPrinter> device;
};

struct SoakDocument {
  std::string file;
  std::string format;
};

// A job that a client sent, and how it ended.
struct SentJob {
  int id = 0;
  std::size_t printer = 0;
  std::size_t document = 0;
  std::string name;
  int copies = 1;
  bool two_sided = false;
  bool cancelled = false;  // a Cancel-Job of it succeeded
  int state = 0;
  std::string message;
};

// Every request of the run registers here while it waits for its answer; a request that waits
// past the limit stops the run, with the server's threads' stacks printed.
class Watchdog {
 public:
  explicit Watchdog(const PrinterAppServer& server) : server_(server) {
    thread_ = std::thread([this] { watch(); });
  }
  ~Watchdog() {
    stopping_ = true;
    thread_.join();
  }

  // Runs `request`, watched.
  template <typename Request>
  auto watched(const std::string& what, Request&& request) {
    std::size_t slot = 0;
    {
      const std::lock_guard lock(mutex_);
      slot = next_++;
      waiting_[slot] = {what, Clock::now()};
    }
    auto answer = request();
    const std::lock_guard lock(mutex_);
    waiting_.erase(slot);
    return answer;
  }

  bool fired() const { return fired_; }
  const std::string& report() const { return report_; }

 private:
  void watch() {
    while (!stopping_ && !fired_) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::string late;
      {
        const std::lock_guard lock(mutex_);
        for (const auto& [slot, request] : waiting_) {
          if (Clock::now() - request.second > answer_limit) {
            late = request.first;
            break;
          }
        }
      }
      if (late.empty()) {
        continue;
      }
      const testing::RunResult stacks = testing::run_executable(
          {"gdb", "-p", std::to_string(server_.pid()), "-batch", "-ex", "thread apply all bt"});
      report_ = "no answer to " + late + " for " + std::to_string(answer_limit.count()) +
                " s; the server's threads:\n" + stacks.out + stacks.err;
      fired_ = true;
      // Every request still waiting then fails at once, and the run ends.
      kill(server_.pid(), SIGKILL);
    }
  }

  const PrinterAppServer& server_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> fired_{false};
  std::string report_;
  std::mutex mutex_;
  std::size_t next_ = 0;
  std::map<std::size_t, std::pair<std::string, Clock::time_point>> waiting_;
};

// What /proc says of the server: its open files.
int open_files(pid_t process) {
  std::error_code error;
  const std::filesystem::directory_iterator files("/proc/" + std::to_string(process) + "/fd",
                                                  error);
  return error ? -1 : static_cast<int>(std::distance(files, {}));
}

// The PJL jobs in the bytes of a printer's connections, in the order they came: each from the
// universal exit before its JOB line (a panel message may come between them) to the next's.
std::vector<std::string> pjl_jobs(const std::vector<std::string>& connections) {
  const std::string exit = "\x1b%-12345X";
  const std::string job_line = "@PJL JOB NAME=";
  std::vector<std::string> jobs;
  for (const std::string& connection : connections) {
    std::vector<std::size_t> starts;
    for (std::size_t at = connection.find(job_line); at != std::string::npos;
         at = connection.find(job_line, at + 1)) {
      const std::size_t start = connection.rfind(exit, at);
      starts.push_back(start == std::string::npos ? at : start);
    }
    for (std::size_t index = 0; index < starts.size(); ++index) {
      const std::size_t end = index + 1 < starts.size() ? starts[index + 1] : connection.size();
      jobs.push_back(connection.substr(starts[index], end - starts[index]));
    }
  }
  return jobs;
}

std::string job_name_of(const std::string& job) {
  const std::size_t start = job.find('"', job.find("@PJL JOB NAME="));
  const std::size_t end = job.find('"', start + 1);
  return start == std::string::npos || end == std::string::npos
             ? std::string()
             : job.substr(start + 1, end - start - 1);
}

std::string without(std::string bytes, const std::string& name) {
  for (std::size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at)) {
    bytes.replace(at, name.size(), "NAME");
  }
  return bytes;
}

class PrinterAppSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem;
    server_ = PrinterAppServer::start(program, &problem);
    ASSERT_TRUE(server_) << problem;
    printers_.push_back({"slow-colour", "pcl5c", 2000000, nullptr});
    printers_.push_back({"slow-pclxl", "pclxl", 2000000, nullptr});
    printers_.push_back({"fast-mono", "pcl5e", 0, nullptr});
    for (SoakPrinter& printer : printers_) {
      printer.device = std::make_unique<testing::SocketPrinter>();
      printer.device->set_speed(printer.speed);
      ASSERT_TRUE(server_->create_printer(printer.name, printer.device->uri(), &problem,
                                          {testing::Access::Via::local_socket, "", ""},
                                          printer.driver))
          << problem;
    }
    make_documents();
  }

  void make_documents() {
    const std::string folder = server_->folder();
    const std::string postscript = folder + "/page.ps";
    std::ofstream(postscript) << "%!PS\n/Helvetica findfont 40 scalefont setfont\n"
                                 "72 600 moveto (A busy office) show\n"
                                 "1 0 0 setrgbcolor 72 300 200 150 rectfill\n"
                                 "0 0 1 setrgbcolor 320 300 200 150 rectfill\nshowpage\n";
    const auto gs = [&](const std::string& device, const std::string& output,
                        const std::vector<std::string>& more) {
      std::vector<std::string> words{"gs",
                                     "-q",
                                     "-dSAFER",
                                     "-dBATCH",
                                     "-dNOPAUSE",
                                     "-sDEVICE=" + device,
                                     "-sOutputFile=" + output};
      words.insert(words.end(), more.begin(), more.end());
      words.push_back(postscript);
      return testing::run_executable(words).status == 0;
    };
    ASSERT_TRUE(gs("pdfwrite", folder + "/page.pdf", {}));
    ASSERT_TRUE(gs("jpeg", folder + "/page.jpg", {"-r40"}));
    ASSERT_TRUE(gs("png16m", folder + "/page.png", {"-r40"}));
    ASSERT_TRUE(gs("pwgraster", folder + "/page.pwg",
                   {"-r150", "-dcupsColorSpace=19", "-dcupsBitsPerColor=8", "-sPAPERSIZE=letter",
                    "-dFIXEDMEDIA", "-dFitPage"}));
    std::ofstream(folder + "/page.ppm", std::ios::binary)
        << testing::raw_ppm(120, 90, 255, testing::pattern_samples(120, 90));
    documents_ = {{folder + "/page.pdf", "application/pdf"},
                  {postscript, "application/postscript"},
                  {folder + "/page.jpg", "image/jpeg"},
                  {folder + "/page.png", "image/png"},
                  {folder + "/page.pwg", "image/pwg-raster"},
                  {folder + "/page.ppm", "image/x-portable-anymap"}};
  }

  // One client: up to three jobs of its own open at a time, until the run's end.
  void client(int number, Watchdog& watchdog, Clock::time_point end) {
    std::vector<SentJob> open;
    int sent = 0;
    int bursts_seen = 0;
    while (!watchdog.fired()) {
      const bool burst = bursts_.load() > bursts_seen;
      if (Clock::now() < end && (open.size() < open_jobs_per_client || burst)) {
        bursts_seen = bursts_.load();
        SentJob job = send(number, sent++, watchdog);
        if (job.id != 0) {
          open.push_back(job);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (auto at = open.begin(); at != open.end();) {
        const testing::PrintedJob now =
            watchdog.watched("Get-Job-Attributes of job " + std::to_string(at->id), [&] {
              return server_->wait_for_job(printers_[at->printer].name, at->id,
                                           std::chrono::seconds(0));
            });
        if (now.state >= testing::job_canceled) {
          at->state = now.state;
          at->message = now.message;
          record(*at);
          at = open.erase(at);
        } else {
          ++at;
        }
      }
      if (Clock::now() >= end + std::chrono::seconds(300)) {
        for (SentJob& job : open) {
          job.message = "still open 300 s after the load ended";
          record(job);
        }
        return;
      }
      if (Clock::now() >= end && open.empty()) {
        return;
      }
    }
  }

  SentJob send(int number, int sent, Watchdog& watchdog) {
    SentJob job;
    job.printer = static_cast<std::size_t>(number + sent) % printers_.size();
    job.document = static_cast<std::size_t>(number * 5 + sent) % documents_.size();
    job.name = "soak-" + std::to_string(number) + "-" + std::to_string(sent);
    job.copies = sent % 4 == 3 ? 2 : 1;
    job.two_sided = sent % 3 == 2;
    std::vector<JobAttribute> attributes{{"job-name", job.name},
                                         {"copies", std::to_string(job.copies)}};
    if (job.two_sided) {
      attributes.emplace_back("sides", "two-sided-long-edge");
    }
    const SoakDocument& document = documents_[job.document];
    const std::string& printer = printers_[job.printer].name;
    std::string problem;
    job.id = watchdog.watched("the upload of " + job.name, [&] {
      return sent % 2 == 0 ? server_->print_job(printer, document.file, document.format, attributes,
                                                &problem, false)
                           : server_->create_and_send_job(printer, document.file, document.format,
                                                          attributes, &problem, false);
    });
    if (job.id <= 0) {
      // Refused, or made and then refused its document (a streamed job on a busy printer): not
      // accepted.
      const std::lock_guard lock(mutex_);
      ++refused_;
      job.id = 0;
      return job;
    }
    if (sent % 8 == 5) {
      job.cancelled = watchdog.watched("Cancel-Job of " + job.name,
                                       [&] { return server_->cancel_job(printer, job.id); });
    }
    return job;
  }

  void record(const SentJob& job) {
    const std::lock_guard lock(mutex_);
    ended_.push_back(job);
  }

  // Get-Jobs, Get-Printer-Attributes and Get-Job-Attributes, every 200 ms.
  void poller(Watchdog& watchdog, const std::atomic<bool>& done) {
    for (std::size_t round = 0; !done && !watchdog.fired(); ++round) {
      const std::string& printer = printers_[round % printers_.size()].name;
      const testing::Access anyone{};
      watchdog.watched("Get-Jobs", [&] {
        ipp_t* request = server_->new_request(IPP_OP_GET_JOBS, printer);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
        return server_->send(request, printer, anyone);
      });
      watchdog.watched("Get-Printer-Attributes",
                       [&] { return server_->printer_attributes(printer).size(); });
      watchdog.watched("Get-Job-Attributes", [&] {
        return server_
            ->wait_for_job(printer, static_cast<int>(round % 50) + 1, std::chrono::seconds(0))
            .state;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  // The web pages, every second.
  void browser(Watchdog& watchdog, const std::atomic<bool>& done) {
    for (std::size_t round = 0; !done && !watchdog.fired(); ++round) {
      const std::string& printer = printers_[round % printers_.size()].name;
      for (const std::string& path :
           {std::string("/"), "/" + printer, "/" + printer + "/supplies"}) {
        const int status = watchdog.watched("GET " + path, [&] {
          return server_->web_request(path, "", testing::Access{}).status;
        });
        if (status != 200 && !watchdog.fired()) {
          const std::lock_guard lock(mutex_);
          faults_.push_back("GET " + path + " answered " + std::to_string(status));
        }
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }

  // Root's sub-commands: a default changed, a printer added and deleted, every few seconds.
  void administrator(Watchdog& watchdog, const std::atomic<bool>& done) {
    std::vector<std::string> environment{"env"};
    for (const std::string& variable : server_->program_environment()) {
      environment.push_back(variable);
    }
    environment.insert(environment.end(), {"ASAN_OPTIONS=detect_leaks=0", program});
    const auto sub_command = [&](const std::vector<std::string>& words) {
      std::vector<std::string> command = environment;
      command.insert(command.end(), words.begin(), words.end());
      return watchdog.watched("the sub-command " + words[0],
                              [&] { return testing::run_executable(command).status; });
    };
    const testing::SocketPrinter spare;
    for (int round = 0; !done && !watchdog.fired(); ++round) {
      const std::string quality =
          round % 2 == 0 ? "print-quality-default=4" : "print-quality-default=5";
      const std::string added = "spare-" + std::to_string(round);
      const std::vector<std::vector<std::string>> commands = {
          {"modify", "-d", printers_[static_cast<std::size_t>(round) % printers_.size()].name, "-o",
           quality},
          {"add", "-d", added, "-v", spare.uri(), "-m", "pcl5c"},
          {"delete", "-d", added}};
      for (const std::vector<std::string>& words : commands) {
        if (const int status = sub_command(words); status != 0 && !watchdog.fired()) {
          const std::lock_guard lock(mutex_);
          faults_.push_back("the sub-command " + words[0] + " " + words[2] + " ended with " +
                            std::to_string(status));
        }
      }
      std::this_thread::sleep_for(std::chrono::seconds(3));
    }
  }

  // Every burst period: all clients upload at once while a default changes ten times a second
  // for 8 s.
  void bursts(Watchdog& watchdog, Clock::time_point end, std::chrono::seconds period) {
    for (Clock::time_point next = Clock::now() + period / 2; next + std::chrono::seconds(8) < end;
         next += period) {
      std::this_thread::sleep_until(next);
      const int burst = ++bursts_;
      std::string location;
      for (int change = 0; change < 80 && !watchdog.fired(); ++change) {
        const std::string& printer =
            printers_[static_cast<std::size_t>(change) % printers_.size()].name;
        watchdog.watched("Set-Printer-Attributes", [&] {
          ipp_t* request = server_->new_request(IPP_OP_SET_PRINTER_ATTRIBUTES, printer);
          location = "burst " + std::to_string(burst) + " change " + std::to_string(change);
          // The contact, as PAPPL saves it (it takes printer-location for a geo-location).
          ipp_t* contact = ippNew();
          ippAddString(contact, IPP_TAG_ZERO, IPP_TAG_NAME, "contact-name", nullptr,
                       location.c_str());
          ippAddString(contact, IPP_TAG_ZERO, IPP_TAG_URI, "contact-uri", nullptr,
                       "mailto:office@example.com");
          ippAddString(contact, IPP_TAG_ZERO, IPP_TAG_TEXT, "contact-vcard", nullptr, "");
          ippAddCollection(request, IPP_TAG_PRINTER, "printer-contact-col", contact);
          ippDelete(contact);
          return server_->send(request, printer, {testing::Access::Via::local_socket, "", ""});
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      // The state is saved while the load goes on: the burst's last change is in the state file
      // within seconds.
      bool saved = false;
      for (int wait = 0; wait < 100 && !saved && !watchdog.fired(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::ifstream state(server_->folder() + "/printers.state");
        const std::string text((std::istreambuf_iterator<char>(state)),
                               std::istreambuf_iterator<char>());
        saved = text.find(location) != std::string::npos;
      }
      if (!saved && !watchdog.fired()) {
        const std::lock_guard lock(mutex_);
        std::string saves;
        std::istringstream log(server_->log());
        for (std::string line; std::getline(log, line);) {
          if (line.find("Saving") != std::string::npos || line.find("saved") != std::string::npos) {
            saves += line + "\n";
          }
        }
        faults_.push_back("the state file lacked \"" + location + "\" 10 s after the change\n" +
                          saves.substr(saves.size() > 3000 ? saves.size() - 3000 : 0));
      }
    }
  }

  // The printers' jobs, by name, each as often as it came.
  void check_printed() {
    for (std::size_t index = 0; index < printers_.size(); ++index) {
      const SoakPrinter& printer = printers_[index];
      // The server keeps a printer's connection open while jobs wait, and closes it a while after
      // the last: its bytes are the printer's once it has closed.
      std::size_t completed = 0;
      for (const SentJob& job : ended_) {
        completed += job.printer == index && job.state == testing::job_finished ? 1 : 0;
      }
      std::vector<std::string> printed;
      for (int wait = 0; wait < 600; ++wait) {
        printed = pjl_jobs(printer.device->jobs(0, std::chrono::seconds(0)));
        if (printed.size() >= completed) {
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      std::map<std::string, int> times;
      std::map<std::string, std::string> bytes_of;
      std::vector<std::string> order;
      for (const std::string& job : printed) {
        const std::string name = job_name_of(job);
        ++times[name];
        bytes_of[name] = job;
        order.push_back(name);
      }
      std::map<std::string, std::string> first_of_its_kind;
      std::map<std::string, int> id_of;
      for (const SentJob& job : ended_) {
        if (job.printer == index) {
          id_of[job.name] = job.id;
        }
      }
      for (const SentJob& job : ended_) {
        if (job.printer != index || job.state != testing::job_finished) {
          continue;
        }
        SCOPED_TRACE(printer.name + ", " + job.name + " (job " + std::to_string(job.id) + ", " +
                     documents_[job.document].format + ")");
        EXPECT_EQ(times[job.name], 1) << "it reached its printer as often";
        const std::string& bytes = bytes_of[job.name];
        std::string problem;
        if (printer.driver == "pclxl") {
          EXPECT_TRUE(testing::read_pclxl_job(bytes, &problem)) << problem;
        } else {
          EXPECT_TRUE(testing::parse_job(bytes, &problem, false)) << problem;
        }
        // The same document with the same options makes the same bytes, whatever ran beside it.
        const std::string kind = std::to_string(job.document) + "/" + std::to_string(job.copies) +
                                 "/" + std::to_string(job.two_sided);
        const std::string normal = without(bytes, job.name);
        if (const auto first = first_of_its_kind.find(kind); first == first_of_its_kind.end()) {
          first_of_its_kind[kind] = normal;
        } else {
          EXPECT_TRUE(first->second == normal) << "its bytes differ from those of a job like it";
        }
      }
      // Jobs in the order they came: a job printed after this many later ones of its printer
      // waited while they printed.
      for (std::size_t at = 0; at < order.size(); ++at) {
        int later_before = 0;
        for (std::size_t before = 0; before < at; ++before) {
          later_before += id_of[order[before]] > id_of[order[at]] ? 1 : 0;
        }
        EXPECT_LE(later_before, overtaken_at_most)
            << printer.name << ": " << order[at] << " (job " << id_of[order[at]]
            << ") printed after " << later_before << " later jobs of its printer";
      }
    }
  }

  std::unique_ptr<PrinterAppServer> server_;
  std::vector<SoakPrinter> printers_;
  std::vector<SoakDocument> documents_;
  std::atomic<int> bursts_{0};
  std::mutex mutex_;
  std::vector<SentJob> ended_;
  std::vector<std::string> faults_;
  int refused_ = 0;
};

TEST_F(PrinterAppSoak, EveryJobEndsAsItShouldAndTheServerKeepsAnswering) {
  ASSERT_FALSE(HasFatalFailure());
  const auto length = soak_time();
  const Clock::time_point end = Clock::now() + length;
  Watchdog watchdog(*server_);
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int number = 0; number < clients; ++number) {
    threads.emplace_back([&, number] { client(number, watchdog, end); });
  }
  std::thread poller_thread([&] { poller(watchdog, done); });
  std::thread browser_thread([&] { browser(watchdog, done); });
  std::thread administrator_thread([&] { administrator(watchdog, done); });
  std::thread burst_thread([&] {
    bursts(watchdog, end, std::min<std::chrono::seconds>(std::chrono::seconds(75), length / 2));
  });

  // The server's size and open files once the load has settled, and at their highest after.
  std::this_thread::sleep_until(Clock::now() + length / 5);
  const long memory_settled = server_->resident_kb();
  const int files_settled = open_files(server_->pid());
  long memory_highest = memory_settled;
  int files_highest = files_settled;
  while (Clock::now() < end && !watchdog.fired()) {
    memory_highest = std::max(memory_highest, server_->resident_kb());
    files_highest = std::max(files_highest, open_files(server_->pid()));
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  burst_thread.join();
  for (std::size_t index = 0; index < static_cast<std::size_t>(clients); ++index) {
    threads[index].join();
  }
  done = true;
  poller_thread.join();
  browser_thread.join();
  administrator_thread.join();
  ASSERT_FALSE(watchdog.fired()) << watchdog.report();

  std::printf(
      "%zu jobs ended, %d refused as busy; memory %ld kB settled, %ld kB at most; "
      "%d open files settled, %d at most\n",
      ended_.size(), refused_, memory_settled, memory_highest, files_settled, files_highest);
  for (const std::string& fault : faults_) {
    ADD_FAILURE() << fault;
  }
  int completed = 0;
  for (const SentJob& job : ended_) {
    SCOPED_TRACE(job.name + " (job " + std::to_string(job.id) + " on " +
                 printers_[job.printer].name + ", " + documents_[job.document].format + ")");
    if (job.cancelled) {
      EXPECT_EQ(job.state, testing::job_canceled) << job.message;
    } else {
      EXPECT_EQ(job.state, testing::job_finished) << job.message;
      completed += job.state == testing::job_finished ? 1 : 0;
    }
  }
  EXPECT_GT(completed, 0);
  // No job is left waiting, and the server answers.
  for (const SoakPrinter& printer : printers_) {
    ipp_t* request = server_->new_request(IPP_OP_GET_JOBS, printer.name);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                 "not-completed");
    ipp_t* response = nullptr;
    EXPECT_EQ(server_->send(request, printer.name, {testing::Access::Via::local_socket, "", ""},
                            nullptr, &response),
              IPP_STATUS_OK);
    EXPECT_EQ(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), nullptr)
        << printer.name << " still has a job that has not ended";
    ippDelete(response);
  }
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer holds freed memory back in its quarantine.
  EXPECT_LT(memory_highest - memory_settled, 200 * 1024) << "the server grew";
#endif
  EXPECT_LE(files_highest - files_settled, 16) << "the server kept files open";
  check_printed();
}

}  // namespace
}  // namespace ppm2pcl
