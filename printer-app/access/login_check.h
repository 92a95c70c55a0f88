// The check of a login (a user name and a password) against the system's accounts, through
// PAM, as CUPS checks the login of its administrators: the service's authentication and its
// account check (an expired or locked account fails). A server that does not run as root
// needs to read the system's password hashes for pam_unix to check users other than itself;
// the systemd unit gives its user the group shadow for that.
#pragma once

#include <string>

namespace ppm2pcl::printer_app {

// Whether `password` is that of `user` for the PAM service `service` (a file of /etc/pam.d;
// where there is none, PAM's "other"). Never keeps or logs the password.
bool login_is_valid(const std::string& service, const std::string& user,
                    const std::string& password);

}  // namespace ppm2pcl::printer_app
