// PAPPL 1.3.1 lets every client of its local socket administer the server, whoever it is, and
// the main loop makes that socket mode 0777: any user of the machine could add a printer or
// delete one (its _papplClientIsAuthorizedForGroup returns "continue" for AF_LOCAL before any
// other check). It also answers a client of another host with 426 (upgrade to TLS) before its
// authentication callback could refuse it. Every check of authority in PAPPL 1.3.1 (its IPP
// system and printer operations, its subscriptions, the owner check of a job, and the web
// pages through papplClientIsAuthorized) calls this one function through the dynamic linker,
// so the program's own definition stands in for PAPPL's and applies admin_access.h: the local
// socket by the peer's credentials, loopback by a login, other hosts only where allowed.
// Drop it once PAPPL checks the local socket's peer itself.
// PAPPL 1.3.1 and 1.4.9 have the fault; no release mends it yet.
#include <pappl/pappl.h>

#include "access/admin_access.h"

extern "C" http_status_t _papplClientIsAuthorizedForGroup(pappl_client_t* client, bool allow_remote,
                                                          const char* group, gid_t group_id);

// PAPPL asks with `allow_remote` for a printer's checks: its printing group, which is not set
// and would let everyone through, and for a job of someone else's its admin group. Every IPP
// request has been checked against the table of authority before PAPPL sees it
// (weak_operation_authority.cpp), which grants what it allows; every other check is an
// administrator's.
extern "C" http_status_t _papplClientIsAuthorizedForGroup(pappl_client_t* client, bool, const char*,
                                                          gid_t) {
  if (client == nullptr) {
    return HTTP_STATUS_BAD_REQUEST;
  }
  using namespace ppm2pcl::printer_app;
  if (RequestGrant::holds(client)) {
    return HTTP_STATUS_CONTINUE;
  }
  return admin_authority(client).status;
}
