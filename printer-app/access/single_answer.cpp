/*
 * Remembers, for each thread, the client and request that were already answered over HTTP.
 * answer_over_http sets this mark, as does an HTTP refusal that drop_ipp_response sees; the next
 * IPP response to the same request is dropped and uses the mark up.
 */
#include "access/single_answer.h"

#include <cstring>

namespace ppm2pcl::printer_app {

namespace {

// The client, and its request, that this thread answered over HTTP.
thread_local pappl_client_t* answered_client = nullptr;
thread_local ipp_t* answered_request = nullptr;

void mark(pappl_client_t* client) {
  answered_client = client;
  answered_request = papplClientGetRequest(client);
}

}  // namespace

// A new request can get the address of a freed one, so an old mark must be cleared first.
void begin_answer(pappl_client_t*) {
  answered_client = nullptr;
  answered_request = nullptr;
}

void answer_over_http(pappl_client_t* client, http_status_t status) {
  papplClientRespond(client, status, nullptr, nullptr, 0, 0);
  mark(client);
}

bool drop_ipp_response(pappl_client_t* client, http_status_t status, const char* type) {
  ipp_t* request = papplClientGetRequest(client);
  if (request == nullptr) {
    return false;
  }
  if (type != nullptr && std::strcmp(type, "application/ipp") == 0) {
    const bool drop = answered_client == client && answered_request == request;
    if (drop) {
      begin_answer(client);
    }
    return drop;
  }
  if (status >= HTTP_STATUS_BAD_REQUEST) {
    mark(client);
  }
  return false;
}

}  // namespace ppm2pcl::printer_app
