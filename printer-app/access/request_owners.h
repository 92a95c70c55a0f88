// Who owns a job or a subscription, as far as the server can know it. The owner is the
// client's user where the server knows it (the local socket's peer, as the kernel reports it,
// or the user of a login that PAM takes), and otherwise the name that the client sent together
// with its address: only the same name from the same address owns what it made.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <optional>
#include <string>

namespace ppm2pcl::printer_app {

struct Requester {
  std::string name;       // the user, or the requesting-user-name that the client sent
  std::string address;    // the client's numeric address; "local" on the local socket
  bool verified = false;  // whether the server knows the user (socket peer or login)
};

// The requester of `client`'s current request.
Requester requester_of(pappl_client_t* client);

// Whether `requester` is `owner`: the same known user, or, for an owner whom the server did
// not know, the same name from the same address.
bool is_owner(const Requester& requester, const Requester& owner);

// The owners of the jobs and subscriptions that this process made, by their ids. A job or a
// subscription without an owner here (a test page of the web page) is an administrator's.
void record_job_owner(int printer_id, int job_id, const Requester& owner);
std::optional<Requester> job_owner(int printer_id, int job_id);
void record_subscription_owner(int subscription_id, const Requester& owner);
std::optional<Requester> subscription_owner(int subscription_id);

// How many of the subscriptions that still exist in `system` belong to the client of
// `requester`: to its user where known, otherwise to its address, whatever names it sends.
std::size_t subscriptions_of(pappl_system_t* system, const Requester& requester);

}  // namespace ppm2pcl::printer_app
