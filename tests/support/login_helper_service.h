// The login helper as systemd serves it, for the tests: a local socket on which each connection
// is handed to a run of the helper program of its own, as its standard input and output
// (Accept=yes), as root, who reads the password hashes.
#pragma once

#include <string>
#include <thread>

namespace ppm2pcl::testing {

class LoginHelperService {
 public:
  // Listens on `socket_path` (mode 0666) and serves it with `helper` until it goes.
  LoginHelperService(std::string helper, std::string socket_path);
  ~LoginHelperService();
  LoginHelperService(const LoginHelperService&) = delete;
  LoginHelperService& operator=(const LoginHelperService&) = delete;

  bool listening() const { return socket_ >= 0; }

 private:
  void serve();

  std::string helper_;
  std::string socket_path_;
  int socket_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace ppm2pcl::testing
