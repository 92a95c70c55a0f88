// What this thread knows of the request that it serves: the login (Authorization field) that it
// came with, and whether it was found an administrator's. libcups keeps a request's fields and
// its answer's in one place, and PAPPL clears them when it starts the answer, so the field is
// read once, before the answer starts, and kept for the rest of the request.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace ppm2pcl::printer_app {

// Starts a new request on this thread: its login is not yet read.
void begin_request_login();

// The Authorization field of `client`'s current request, "" where it has none.
const std::string& request_authorization(pappl_client_t* client);

// Notes that `client`'s current request has an administrator's authority (a page checked it),
// and asks whether it was so noted.
void note_administrator(pappl_client_t* client);
bool noted_administrator(pappl_client_t* client);

// Notes that the page that this thread draws is for someone who may not see other users' jobs'
// names and owners, and asks whether it is (public_job_names.cpp).
void withhold_job_values();
bool job_values_withheld();

}  // namespace ppm2pcl::printer_app
