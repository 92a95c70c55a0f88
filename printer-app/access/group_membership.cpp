/*
 * Decides membership by numeric id: the group's name is resolved to its gid, which is then sought
 * in the user's full group list. The overload that takes only a name looks the account up first
 * and passes its uid and primary gid on. A lookup that fails counts as no membership.
 */
#include "access/group_membership.h"

#include <grp.h>
#include <pwd.h>

#include <vector>

namespace ppm2pcl::printer_app {

bool is_root_or_member(const std::string& user, uid_t uid, gid_t primary,
                       const std::string& group_name) {
  if (uid == 0) {
    return true;
  }
  std::vector<char> buffer(65536);
  struct group entry {};
  struct group* found = nullptr;
  getgrnam_r(group_name.c_str(), &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr) {
    return false;
  }
  const gid_t wanted = found->gr_gid;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // A user in more than 64 groups makes this call fail and set count to the number needed, say 70,
  // so the second call gets a list that fits.
  if (getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) {
      return false;
    }
  }
  groups.resize(static_cast<std::size_t>(count));
  for (const gid_t gid : groups) {
    if (gid == wanted) {
      return true;
    }
  }
  return false;
}

bool is_root_or_member(const std::string& user, const std::string& group) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
  return found != nullptr && is_root_or_member(found->pw_name, found->pw_uid, found->pw_gid, group);
}

}  // namespace ppm2pcl::printer_app
