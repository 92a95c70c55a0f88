#include "support/child_processes.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ppm2pcl::testing {

int children_named(pid_t parent, const std::string& name) {
  int children = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) {
      continue;
    }
    // "PID (NAME) STATE PARENT ...", where the name may hold spaces and parentheses.
    const std::size_t name_start = line.find('(');
    const std::size_t name_end = line.rfind(')');
    if (name_start == std::string::npos || name_end == std::string::npos ||
        line.substr(name_start + 1, name_end - name_start - 1) != name) {
      continue;
    }
    std::istringstream fields(line.substr(name_end + 1));
    std::string state;
    pid_t process_parent = 0;
    fields >> state >> process_parent;
    children += process_parent == parent ? 1 : 0;
  }
  return children;
}

}  // namespace ppm2pcl::testing
