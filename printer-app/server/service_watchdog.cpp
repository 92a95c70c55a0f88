#include "server/service_watchdog.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace ppm2pcl::printer_app {

namespace {

// A path that no resource of the server has: its lookup takes the system's lock and finds nothing.
constexpr const char* probe_path = "/.ppm2pcl-printer-app-watchdog";

// Sends `message` to systemd's notification socket (a path, or an abstract name after '@').
bool notify_systemd(const std::string& socket_path, const char* message) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
  if (address.sun_path[0] == '@') {
    address.sun_path[0] = '\0';
  }
  const int endpoint = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (endpoint < 0) {
    return false;
  }
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket_path.size());
  const bool sent = sendto(endpoint, message, std::strlen(message), MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&address), length) >= 0;
  close(endpoint);
  return sent;
}

// The watchdog's time that systemd asks for, or 0 where it asks for none of this process.
std::chrono::microseconds watchdog_time() {
  const char* usec = std::getenv("WATCHDOG_USEC");
  const char* pid = std::getenv("WATCHDOG_PID");
  if (usec == nullptr || (pid != nullptr && std::strtol(pid, nullptr, 10) != getpid())) {
    return std::chrono::microseconds(0);
  }
  return std::chrono::microseconds(std::strtoll(usec, nullptr, 10));
}

void watch(pappl_system_t* system, std::string socket_path, std::chrono::microseconds time) {
  const auto interval = std::max<std::chrono::microseconds>(time / 3, std::chrono::seconds(1));
  for (;;) {
    const auto asked = std::chrono::steady_clock::now();
    papplSystemRemoveResource(system, probe_path);
    if (std::chrono::steady_clock::now() - asked < interval) {
      notify_systemd(socket_path, "WATCHDOG=1");
    }
    std::this_thread::sleep_until(asked + interval);
  }
}

// PAPPL's handlers of SIGTERM and SIGINT, which the program's stands behind.
struct sigaction pappls_term {};
struct sigaction pappls_interrupt {};

void end_within_limit(int signal_number) {
  const struct sigaction& pappls = signal_number == SIGTERM ? pappls_term : pappls_interrupt;
  if (pappls.sa_handler != SIG_DFL && pappls.sa_handler != SIG_IGN) {
    pappls.sa_handler(signal_number);
  }
  // SIGALRM ends the process where it has not ended by then.
  alarm(static_cast<unsigned>(stop_limit.count()));
}

// The main loop's first tick, after PAPPL has set its handlers.
bool stand_behind_signal_handlers(pappl_system_t*, void*) {
  struct sigaction ours {};
  ours.sa_handler = end_within_limit;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &ours, &pappls_term);
  sigaction(SIGINT, &ours, &pappls_interrupt);
  return false;
}

}  // namespace

void watch_over_service(pappl_system_t* system) {
  papplSystemAddTimerCallback(system, 0, 0, stand_behind_signal_handlers, nullptr);
  const std::chrono::microseconds time = watchdog_time();
  const char* socket_path = std::getenv("NOTIFY_SOCKET");
  if (time.count() <= 0 || socket_path == nullptr) {
    return;
  }
  std::thread(watch, system, std::string(socket_path), time).detach();
}

}  // namespace ppm2pcl::printer_app
