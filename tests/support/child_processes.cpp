/*
 * Reads process details from /proc: process_stat splits one process's stat line into its name and
 * fields, and children_named applies it to the entries of /proc to count matches.
 */
#include "support/child_processes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ppm2pcl::testing {

std::optional<ProcessStat> process_stat(const std::string& process) {
  std::ifstream stat("/proc/" + process + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return std::nullopt;
  }
  // "PID (NAME) STATE PARENT ...", where the name may hold spaces and parentheses.
  const std::size_t name_start = line.find('(');
  // Searching from the end finds the parenthesis that closes the name: "12 (a) b) S 1" gives the
  // name "a) b".
  const std::size_t name_end = line.rfind(')');
  if (name_start == std::string::npos || name_end == std::string::npos) {
    return std::nullopt;
  }
  ProcessStat found{line.substr(name_start + 1, name_end - name_start - 1), {}};
  std::istringstream fields(line.substr(name_end + 1));
  for (std::string field; fields >> field;) {
    found.fields.push_back(field);
  }
  return found;
}

int children_named(pid_t parent, const std::string& name) {
  int children = 0;
  std::error_code error;
  // Entries that are not processes, such as /proc/meminfo, give no stat line and are passed over,
  // as is a process that ends during the scan.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::optional<ProcessStat> stat = process_stat(entry.path().filename().string());
    if (stat && stat->name == name && stat->fields.size() > 1 &&
        std::atol(stat->fields[1].c_str()) == parent) {
      ++children;
    }
  }
  return children;
}

}  // namespace ppm2pcl::testing
