/*
 * Runs a socket server on a thread of its own: the constructor opens the wake pipe and the
 * listening socket, then starts the thread, which gives each accepted connection to a fresh helper
 * process and waits for that to end. Connections are therefore served one after another. A failed
 * setup leaves the socket at -1 and starts no thread.
 */
#include "support/login_helper_service.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "support/serving_thread.h"

extern char** environ;

namespace ppm2pcl::testing {

LoginHelperService::LoginHelperService(std::string helper, std::string socket_path)
    : helper_(std::move(helper)), socket_path_(std::move(socket_path)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path_.size() >= sizeof address.sun_path || pipe(wake_) != 0) {
    return;
  }
  std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
  socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A socket file left behind by an earlier run would make bind fail.
  unlink(socket_path_.c_str());
  if (bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(socket_path_.c_str(), 0666) != 0 || listen(socket_, 8) != 0) {
    close(socket_);
    socket_ = -1;
    return;
  }
  thread_ = std::thread([this] { serve(); });
}

LoginHelperService::~LoginHelperService() {
  stop_serving(thread_, wake_, socket_);
  unlink(socket_path_.c_str());
}

void LoginHelperService::serve() {
  while (wait_for_socket(socket_, wake_[0])) {
    const int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      continue;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, connection, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, connection, STDOUT_FILENO);
    std::string program = helper_;
    char* argv[] = {program.data(), nullptr};
    pid_t process = 0;
    if (posix_spawn(&process, helper_.c_str(), &actions, nullptr, argv, environ) == 0) {
      waitpid(process, nullptr, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Until this copy is closed too, the client sees no end of the reply, even after the helper
    // has exited.
    close(connection);
  }
}

}  // namespace ppm2pcl::testing
