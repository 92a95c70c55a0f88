// The printer application as a service: systemd's watchdog hears from a server while its locks
// turn, and a server whose lock stays held stops telling, is restarted as systemd restarts it,
// and has its printers back; a server told to stop ends within its limit, even while a lock is
// held. The test stands in for systemd: a notification socket of its own, and the restart.
// The lock is held by the hook that the tests' build has (PPM2PCL_TEST_HOLD_SYSTEM_LOCK).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "support/printer_app_server.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using Clock = std::chrono::steady_clock;
using testing::PrinterAppServer;

const std::string program = PPM2PCL_PRINTER_APP;

// A notification socket, as systemd's: it takes the server's datagrams.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : path_(path) {
    socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  ~NotifySocket() {
    close(socket_);
    unlink(path_.c_str());
  }
  // The next message within `timeout`; empty where none came.
  std::string next(std::chrono::milliseconds timeout) {
    timeval wait{static_cast<time_t>(timeout.count() / 1000),
                 static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char message[256];
    const ssize_t got = recv(socket_, message, sizeof message, 0);
    return got > 0 ? std::string(message, static_cast<std::size_t>(got)) : std::string();
  }

 private:
  std::string path_;
  int socket_ = -1;
};

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Waits up to `limit` for the server's process to end; whether it did.
bool ends_within(pid_t process, std::chrono::seconds limit) {
  for (const auto until = Clock::now() + limit; Clock::now() < until;) {
    if (waitpid(process, nullptr, WNOHANG) == process) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Makes the printer "busy" of `device` and sends it a first job, which waits for a device that
// takes no connection, so that the printer stays busy; the path of a one-page PWG raster document
// to send it next, or "" with `problem` set.
std::string busy_printer(const PrinterAppServer& server, const testing::SocketPrinter& device,
                         std::string* problem) {
  if (!server.create_printer("busy", device.uri(), problem)) {
    return "";
  }
  const std::string postscript = server.folder() + "/page.ps";
  std::ofstream(postscript) << "%!PS\n72 72 200 200 rectfill showpage\n";
  const std::string raster = server.folder() + "/page.pwg";
  if (testing::run_executable({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pwgraster",
                               "-dcupsColorSpace=19", "-dcupsBitsPerColor=8", "-r75",
                               "-sPAPERSIZE=letter", "-sOutputFile=" + raster, postscript})
          .status != 0) {
    *problem = "Ghostscript cannot make a PWG raster page";
    return "";
  }
  return server.print_job("busy", postscript, "application/postscript", {}, problem) != 0 ? raster
                                                                                          : "";
}

TEST(PrinterAppService, AStalledServerStopsTellingTheWatchdogAndComesBackWithItsPrinters) {
  const std::string notify_path = "/tmp/ppm2pcl-notify-" + std::to_string(getpid());
  NotifySocket watchdog(notify_path);
  testing::ServerSetup setup;
  // A watchdog of 3 s, told every second; the lock held from 4 s after the start.
  setup.environment = {"NOTIFY_SOCKET=" + notify_path, "WATCHDOG_USEC=3000000",
                       "PPM2PCL_TEST_HOLD_SYSTEM_LOCK=4,60"};
  std::string problem;
  auto server = PrinterAppServer::start(program, &problem, setup);
  ASSERT_TRUE(server) << problem;
  const testing::SocketPrinter device;
  ASSERT_TRUE(server->create_printer("kept", device.uri(), &problem)) << problem;
  ASSERT_EQ(watchdog.next(std::chrono::seconds(3)), "WATCHDOG=1");
  // As systemd does: no word within the watchdog's time, and the server is stopped.
  const auto start = Clock::now();
  while (!watchdog.next(std::chrono::milliseconds(3000)).empty()) {
    ASSERT_LT(Clock::now() - start, std::chrono::seconds(20)) << "the server kept telling";
  }
  ASSERT_TRUE(server->running());
  kill(server->pid(), SIGABRT);
  ASSERT_TRUE(ends_within(server->pid(), std::chrono::seconds(10)));

  // Restarted as systemd restarts it, on its port and with its state file: its printer is back.
  testing::ServerSetup restart;
  restart.port = server->port();
  restart.state = read_file(server->folder() + "/printers.state");
  restart.environment = {"NOTIFY_SOCKET=" + notify_path, "WATCHDOG_USEC=3000000"};
  auto restarted = PrinterAppServer::start(program, &problem, restart);
  ASSERT_TRUE(restarted) << problem;
  EXPECT_FALSE(restarted->printer_attributes("kept").empty());
  EXPECT_EQ(watchdog.next(std::chrono::seconds(3)), "WATCHDOG=1");
}

TEST(PrinterAppService, AServerToldToStopEndsWithinItsLimitEvenWhileALockIsHeld) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "a lock held" : "no lock held");
    testing::ServerSetup setup;
    if (held) {
      setup.environment = {"PPM2PCL_TEST_HOLD_SYSTEM_LOCK=1,120"};
    }
    std::string problem;
    auto server = PrinterAppServer::start(program, &problem, setup);
    ASSERT_TRUE(server) << problem;
    const testing::SocketPrinter device;
    ASSERT_TRUE(server->create_printer("stopped", device.uri(), &problem)) << problem;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto told = Clock::now();
    kill(server->pid(), SIGTERM);
    // The limit is 15 s; a server without a held lock ends well before.
    EXPECT_TRUE(ends_within(server->pid(), std::chrono::seconds(held ? 20 : 10)));
    if (!held) {
      EXPECT_LT(Clock::now() - told, std::chrono::seconds(10));
    }
  }
}

// A job's abort (a streamed raster job refused as busy) and a Get-Printers, both while the
// system's lock is held: each ends once the lock is free. Where the abort held its printer while
// Get-Printers held the system's lock (as a save, a web page of the printers and the cleaning of
// old jobs hold it), neither would ever end.
TEST(PrinterAppService, AJobsAbortAndAListOfThePrintersBothEnd) {
  testing::ServerSetup setup;
  // The system's lock is held from 6 s after the start, for 4 s.
  setup.environment = {"PPM2PCL_TEST_HOLD_SYSTEM_LOCK=6,4"};
  std::string problem;
  const auto started = Clock::now();
  auto server = PrinterAppServer::start(program, &problem, setup);
  ASSERT_TRUE(server) << problem;
  // A printer that takes no connection: its first job waits for it, and the printer stays busy.
  const testing::SocketPrinter device(false);
  const std::string raster = busy_printer(*server, device, &problem);
  ASSERT_FALSE(raster.empty()) << problem;
  // Connections made before the lock is held: the main loop takes none while it holds it.
  http_t* upload = server->connect();
  http_t* listing_connection = server->connect();
  ASSERT_TRUE(upload != nullptr && listing_connection != nullptr);
  std::this_thread::sleep_until(started + std::chrono::milliseconds(7000));
  std::atomic<int> ended{0};
  std::thread streamed([&] {
    ipp_t* request = server->new_request(IPP_OP_PRINT_JOB, "busy");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 "image/pwg-raster");
    ippDelete(cupsDoFileRequest(upload, request, "/ipp/print/busy", raster.c_str()));
    ++ended;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::thread listing([&] {
    ippDelete(cupsDoRequest(listing_connection, server->new_request(IPP_OP_GET_PRINTERS, ""),
                            "/ipp/system"));
    ++ended;
  });
  for (int wait = 0; wait < 200 && ended < 2; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(ended, 2) << "the server stopped answering";
  // Where it stopped, its end ends the requests.
  kill(server->pid(), SIGKILL);
  streamed.join();
  listing.join();
  httpClose(upload);
  httpClose(listing_connection);
}

// A client that sends its request a byte at a time holds up no job's abort, nor the requests that
// wait for it.
TEST(PrinterAppService, AClientThatSendsSlowlyHoldsUpNoAbort) {
  std::string problem;
  auto server = PrinterAppServer::start(program, &problem);
  ASSERT_TRUE(server) << problem;
  // A printer that takes no connection: its first job waits for it, and the printer stays busy.
  const testing::SocketPrinter device(false);
  const std::string raster = busy_printer(*server, device, &problem);
  ASSERT_FALSE(raster.empty()) << problem;
  // The slow client: the start of a request, one byte every half second.
  http_t* slow = server->connect();
  ASSERT_NE(slow, nullptr);
  std::atomic<bool> done{false};
  std::thread dribble([&] {
    const std::string start = "POST /ipp/print/busy HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    for (std::size_t at = 0; !done; ++at) {
      const char byte = at < start.size() ? start[at] : 'x';
      if (send(httpGetFd(slow), &byte, 1, MSG_NOSIGNAL) != 1) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // A streamed job for the busy printer is refused and aborted, and Get-Printers is answered,
  // each at once.
  const auto sent = Clock::now();
  EXPECT_EQ(server->print_job("busy", raster, "image/pwg-raster", {}, &problem, false), 0);
  ipp_t* response = nullptr;
  EXPECT_EQ(server->send(server->new_request(IPP_OP_GET_PRINTERS, ""), "", {}, nullptr, &response),
            IPP_STATUS_OK);
  ippDelete(response);
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(5));
  done = true;
  dribble.join();
  httpClose(slow);
}

}  // namespace
}  // namespace ppm2pcl
