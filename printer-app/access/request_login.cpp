#include "access/request_login.h"

namespace ppm2pcl::printer_app {

namespace {

// The client whose request's field this thread holds; PAPPL serves each client on a thread of
// its own, one request after another.
thread_local pappl_client_t* read_for = nullptr;
thread_local std::string authorization;
thread_local pappl_client_t* administrator = nullptr;
thread_local bool withheld = false;

}  // namespace

void begin_request_login() {
  read_for = nullptr;
  authorization.clear();
  administrator = nullptr;
  withheld = false;
}

void withhold_job_values() {
  withheld = true;
}

bool job_values_withheld() {
  return withheld;
}

void note_administrator(pappl_client_t* client) {
  administrator = client;
}

bool noted_administrator(pappl_client_t* client) {
  return client != nullptr && administrator == client;
}

const std::string& request_authorization(pappl_client_t* client) {
  if (read_for != client) {
    http_t* http = client != nullptr ? papplClientGetHTTP(client) : nullptr;
    authorization = http != nullptr ? httpGetField(http, HTTP_FIELD_AUTHORIZATION) : "";
    read_for = client;
  }
  return authorization;
}

}  // namespace ppm2pcl::printer_app
