// PAPPL 1.3.1's web pages ask for no authority at all where neither PAM nor an authentication
// callback is set, from any host, and once a web password is set (server-options=web-security)
// they take any password: the comparison of its hash is a prefix match (PAPPL issue #373, fixed
// in 1.4.8). Every page that changes something calls papplClientHTMLAuthorize first, through
// the dynamic linker, so the program's own definition stands in for PAPPL's. It asks the
// policy of admin_access.h, and where authority is missing it answers for the page: 401 with a
// request for a login, 426 for TLS, or 403 with a page that says who may administer and how to
// allow administration from other hosts. Drop it once PAPPL's own check can be relied on.
// PAPPL 1.3.1 and 1.4.9 have the first fault; no release mends it yet.
#include <pappl/pappl.h>

#include "access/admin_access.h"
#include "access/request_login.h"

extern "C" bool papplClientHTMLAuthorize(pappl_client_t* client) {
  if (client == nullptr) {
    return false;
  }
  using namespace ppm2pcl::printer_app;
  const Authority authority = admin_authority(client);
  if (authority.status == HTTP_STATUS_CONTINUE) {
    note_administrator(client);
    return true;
  }
  const char* title = authority.status == HTTP_STATUS_UNAUTHORIZED       ? "Login needed"
                      : authority.status == HTTP_STATUS_UPGRADE_REQUIRED ? "TLS needed"
                                                                         : "Not allowed";
  if (papplClientRespond(client, authority.status, nullptr, "text/html", 0, 0)) {
    papplClientHTMLHeader(client, title, 0);
    papplClientHTMLPrintf(client,
                          "    <div class=\"content\">\n"
                          "      <h1 class=\"title\">%s</h1>\n"
                          "      <p>This page changes the printer application: %s.</p>\n"
                          "      <p><a href=\"/\">Back to the printers</a></p>\n"
                          "    </div>\n",
                          title, authority.reason.c_str());
    papplClientHTMLFooter(client);
  }
  return false;
}
