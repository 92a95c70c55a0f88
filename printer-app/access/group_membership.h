// Who belongs to a group of the system: its members, as the user's primary group or among its
// others, and root, who belongs to all. Read from the system's accounts (no secret is needed).
#pragma once

#include <sys/types.h>

#include <string>

namespace ppm2pcl::printer_app {

// Whether the user named `user` (with the primary group `primary`) is root or a member of the
// group named `group`. A group that does not exist has no members.
bool is_root_or_member(const std::string& user, uid_t uid, gid_t primary, const std::string& group);

// The same for a user known only by name; false for a user that does not exist.
bool is_root_or_member(const std::string& user, const std::string& group);

}  // namespace ppm2pcl::printer_app
