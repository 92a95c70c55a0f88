// Processes as /proc shows them: what a process has started and still runs, and what it has
// used.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace ppm2pcl::testing {

// What /proc/PID/stat says of a process: its program's name ("gs") and the fields after the
// name, from the state on (the parent is fields[1], the user time fields[11]). Nothing where the
// process is gone.
struct ProcessStat {
  std::string name;
  std::vector<std::string> fields;
};
std::optional<ProcessStat> process_stat(const std::string& process);

// How many children of `parent` run the program `name` (as /proc/PID/stat names it: "gs").
int children_named(pid_t parent, const std::string& name);

}  // namespace ppm2pcl::testing
