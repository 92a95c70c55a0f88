// PAPPL 1.3.1's printer page (/NAME) takes the forms of its buttons, pause, resume, hold and
// release new jobs, make default and print a test page, from any client, with no check of
// authority; and no page of PAPPL's asks where a form was posted from, so a page of another
// site could post one in the name of a logged-in administrator (1.4.9 asks neither). Every
// form that a web page of PAPPL takes is read with papplClientGetForm, through the dynamic
// linker, so the program's own definition stands in for PAPPL's: a form posted without the
// authority of admin_access.h, or from a page of another origin or to another host
// (request_origin.h), is taken as empty, and the page then says "Invalid form data." and
// changes nothing. Query strings of GET requests are read as before. Drop it once PAPPL checks
// the printer page's forms and their origin itself.
// PAPPL 1.3.1 and 1.4.9 have the fault; no release mends it yet.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include <optional>
#include <string>

#include "access/admin_access.h"
#include "access/request_origin.h"

extern "C" int papplClientGetForm(pappl_client_t* client, cups_option_t** form) {
  using form_reader = int (*)(pappl_client_t*, cups_option_t**);
  static const auto pappls = reinterpret_cast<form_reader>(dlsym(RTLD_NEXT, "papplClientGetForm"));
  if (form != nullptr) {
    *form = nullptr;
  }
  if (client == nullptr || pappls == nullptr) {
    return 0;
  }
  using namespace ppm2pcl::printer_app;
  if (papplClientGetMethod(client) != HTTP_STATE_POST) {
    return pappls(client, form);
  }
  std::optional<std::string> refusal = foreign_host(client);
  if (!refusal) {
    refusal = foreign_origin(client);
  }
  if (refusal) {
    papplLogClient(client, PAPPL_LOGLEVEL_WARN, "A form was refused: %s.", refusal->c_str());
  }
  if (refusal || admin_authority(client).status != HTTP_STATUS_CONTINUE) {
    // The form is read all the same, so that the connection is ready for the next request.
    cups_option_t* refused = nullptr;
    cupsFreeOptions(pappls(client, &refused), refused);
    return 0;
  }
  return pappls(client, form);
}
