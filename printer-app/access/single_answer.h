// One answer to each IPP request. A refusal that asks the client for a login or for TLS is an
// HTTP answer of its own (401 or 426, so that the client logs in or turns TLS on and asks
// again); the IPP response that PAPPL would send after it on the same connection is not sent.
#pragma once

#include <cups/http.h>
#include <pappl/pappl.h>

namespace ppm2pcl::printer_app {

// Starts the answer to `client`'s new IPP request: nothing has been answered yet.
void begin_answer(pappl_client_t* client);

// Answers `client` with the HTTP status alone; its request gets no IPP response.
void answer_over_http(pappl_client_t* client, http_status_t status);

// Whether the IPP response to `client`'s request is to be dropped, as it was answered over
// HTTP; clears the mark. Where `status` is an HTTP refusal of PAPPL's own, marks the request.
bool drop_ipp_response(pappl_client_t* client, http_status_t status, const char* type);

}  // namespace ppm2pcl::printer_app
