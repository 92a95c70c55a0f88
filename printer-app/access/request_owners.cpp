/*
 * Works out who sends a request and remembers who made each job and subscription. requester_of
 * describes the sender, the record functions store that description under the ids, and is_owner
 * compares a later sender with the stored one. The records live in two maps in this process's
 * memory, both under one mutex. Lookups hand out copies, so a caller may use the result after the
 * lock is released.
 */
#include "access/request_owners.h"

#include <map>
#include <mutex>
#include <utility>

#include "access/admin_access.h"

namespace ppm2pcl::printer_app {

namespace {

// What a client sent as its name, where the server does not know its user.
std::string claimed_name(pappl_client_t* client) {
  // Clients that send no name, or an empty one, all become "anonymous", and are then told apart by
  // address alone.
  ipp_attribute_t* claimed =
      ippFindAttribute(papplClientGetRequest(client), "requesting-user-name", IPP_TAG_NAME);
  const char* name = claimed != nullptr ? ippGetString(claimed, 0, nullptr) : nullptr;
  std::string shown = printable_name(name != nullptr ? name : "");
  return shown.empty() ? "anonymous" : shown;
}

std::string address_of(pappl_client_t* client) {
  http_t* http = papplClientGetHTTP(client);
  http_addr_t* address = http != nullptr ? httpGetAddress(http) : nullptr;
  if (address == nullptr) {
    return "unknown";
  }
  if (httpAddrFamily(address) == AF_LOCAL) {
    return "local";
  }
  char text[256];
  // The text has the address without the port, so a client's later connections still match.
  return httpAddrString(address, text, sizeof text) != nullptr ? text : "unknown";
}

// A client as subscriptions are counted: its user where known, otherwise its address.
std::string client_key(const Requester& requester) {
  return requester.verified ? "user " + requester.name : "address " + requester.address;
}

std::mutex owners_lock;
// The key is printer and job together, since two printers can each have a job with the same id.
std::map<std::pair<int, int>, Requester> job_owners;
std::map<int, Requester> subscription_owners;

// Past this many records, those of jobs that PAPPL no longer keeps are dropped.
constexpr std::size_t owners_kept = 4096;

}  // namespace

Requester requester_of(pappl_client_t* client) {
  Requester requester;
  requester.address = address_of(client);
  if (std::optional<std::string> user = verified_user(client)) {
    requester.name = std::move(*user);
    requester.verified = true;
  } else {
    requester.name = claimed_name(client);
  }
  return requester;
}

// A verified owner is matched by name from any address, but an unverified client that merely
// claims the name never matches. An unverified owner needs both name and address to agree.
bool is_owner(const Requester& requester, const Requester& owner) {
  if (owner.verified) {
    return requester.verified && requester.name == owner.name;
  }
  return requester.name == owner.name && requester.address == owner.address;
}

void record_job_owner(int printer_id, int job_id, const Requester& owner) {
  const std::lock_guard hold(owners_lock);
  if (job_owners.size() >= owners_kept) {
    // Job ids rise: the oldest half goes.
    auto middle = job_owners.begin();
    std::advance(middle, static_cast<long>(job_owners.size() / 2));
    job_owners.erase(job_owners.begin(), middle);
  }
  job_owners[{printer_id, job_id}] = owner;
}

std::optional<Requester> job_owner(int printer_id, int job_id) {
  const std::lock_guard hold(owners_lock);
  const auto found = job_owners.find({printer_id, job_id});
  if (found == job_owners.end()) {
    return std::nullopt;
  }
  return found->second;
}

void record_subscription_owner(int subscription_id, const Requester& owner) {
  const std::lock_guard hold(owners_lock);
  subscription_owners[subscription_id] = owner;
}

std::optional<Requester> subscription_owner(int subscription_id) {
  const std::lock_guard hold(owners_lock);
  const auto found = subscription_owners.find(subscription_id);
  if (found == subscription_owners.end()) {
    return std::nullopt;
  }
  return found->second;
}

// Besides counting, this drops the records of subscriptions that PAPPL no longer finds; nothing
// else here removes entries from this map.
std::size_t subscriptions_of(pappl_system_t* system, const Requester& requester) {
  const std::lock_guard hold(owners_lock);
  const std::string key = client_key(requester);
  std::size_t count = 0;
  for (auto entry = subscription_owners.begin(); entry != subscription_owners.end();) {
    if (papplSystemFindSubscription(system, entry->first) == nullptr) {
      // erase returns the entry after the one removed, so the loop must not step on as well.
      entry = subscription_owners.erase(entry);
      continue;
    }
    count += client_key(entry->second) == key ? 1 : 0;
    ++entry;
  }
  return count;
}

}  // namespace ppm2pcl::printer_app
