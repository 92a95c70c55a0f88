// Where a request comes from, as a browser tells it: a request must name the server itself in
// its Host field, so that a web page whose name was made to point at the server (DNS
// rebinding) is not answered, and a form or an IPP request that a browser posts must come from
// one of the server's own pages (its Origin field, or without one its Referer), so that a page
// of another site cannot post it in the name of a logged-in administrator.
#pragma once

#include <pappl/pappl.h>

#include <optional>
#include <string>

namespace ppm2pcl::printer_app {

// Why the Host field of `client`'s request does not name this server, or none where it does:
// "localhost", the host's own name (with or without ".local"), or one of its addresses. A
// request without a Host field (HTTP/1.0) and one on the local socket pass.
std::optional<std::string> foreign_host(pappl_client_t* client);

// Why `client`'s request comes from another origin than the server's own, or none: its Origin
// (or Referer) names the scheme, host and port that the request was sent to. A request with
// neither, as programs other than browsers send, passes.
std::optional<std::string> foreign_origin(pappl_client_t* client);

}  // namespace ppm2pcl::printer_app
