// The processes that a process has started and that still run, as /proc shows them.
#pragma once

#include <sys/types.h>

#include <string>

namespace ppm2pcl::testing {

// How many children of `parent` run the program `name` (as /proc/PID/stat names it: "gs").
int children_named(pid_t parent, const std::string& name);

}  // namespace ppm2pcl::testing
