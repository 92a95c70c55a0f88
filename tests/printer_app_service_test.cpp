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

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "support/printer_app_server.h"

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

}  // namespace
}  // namespace ppm2pcl
