/*
 * Carries a password from an IPP request to its job in two stages: a slot private to the thread,
 * then a map that threads share under one lock. hold_request_password comes first on the thread;
 * the refusal check and keep_request_password work on what it left there, and keeping empties the
 * slot. A second map leads from the job's address to the same printer and job numbers, so either
 * key can remove the password.
 */
#include "documents/document_passwords.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "render/ghostscript_secret.h"

namespace ppm2pcl::printer_app {

namespace {

constexpr const char* password_attribute = "document-password";

// A password that leaves no copy in freed memory.
struct Secret {
  std::string text;
  Secret() = default;
  explicit Secret(std::string value) : text(std::move(value)) {}
  Secret(Secret&& other) noexcept : text(std::move(other.text)) {}
  Secret& operator=(Secret&& other) noexcept {
    wipe();
    text = std::move(other.text);
    return *this;
  }
  ~Secret() { wipe(); }
  // explicit_bzero, unlike memset, is not optimised away; it must run before clear(), which sets
  // the size to zero.
  void wipe() {
    explicit_bzero(text.data(), text.size());
    text.clear();
  }
};

thread_local std::optional<Secret> request_password;

// Guards both maps below. It is not recursive, so a function holding it must not call another that
// locks it.
std::mutex kept_lock;
std::map<std::pair<int, int>, Secret> kept_passwords;
std::map<const void*, std::pair<int, int>> kept_jobs;

}  // namespace

void hold_request_password(ipp_t* request) {
  // Threads serve many requests, so an earlier one's password must not pass to this one.
  request_password.reset();
  ipp_attribute_t* attribute = ippFindAttribute(request, password_attribute, IPP_TAG_ZERO);
  if (attribute == nullptr) {
    return;
  }
  int length = 0;
  const void* bytes = ippGetCount(attribute) == 1 && ippGetValueTag(attribute) == IPP_TAG_STRING
                          ? ippGetOctetString(attribute, 0, &length)
                          : nullptr;
  request_password.emplace(bytes != nullptr ? std::string(static_cast<const char*>(bytes),
                                                          static_cast<std::size_t>(length))
                                            : std::string());
  if (bytes == nullptr) {
    // Not an octet string: held as a password that no document opens with.
    request_password->text.assign(1, '\0');
  } else {
    // Wipes the request's own bytes while the attribute still owns them.
    explicit_bzero(const_cast<void*>(bytes), static_cast<std::size_t>(length));
  }
  ippDeleteAttribute(request, attribute);
}

void drop_request_password() {
  request_password.reset();
}

std::optional<std::string> request_password_refusal() {
  if (!request_password) {
    return std::nullopt;
  }
  return password_refusal(request_password->text);
}

void keep_request_password(int printer_id, int job_id, const void* job) {
  if (!request_password) {
    return;
  }
  const std::lock_guard hold(kept_lock);
  kept_passwords[{printer_id, job_id}] = std::move(*request_password);
  kept_jobs[job] = {printer_id, job_id};
  // Moving out leaves the optional engaged, so only this reset marks the slot empty.
  request_password.reset();
}

std::optional<std::string> job_password(int printer_id, int job_id) {
  const std::lock_guard hold(kept_lock);
  const auto kept = kept_passwords.find({printer_id, job_id});
  if (kept == kept_passwords.end()) {
    return std::nullopt;
  }
  return kept->second.text;
}

void forget_job_password(int printer_id, int job_id) {
  const std::lock_guard hold(kept_lock);
  kept_passwords.erase({printer_id, job_id});
  // This map is keyed by address, so the numbers are found by a scan.
  std::erase_if(kept_jobs,
                [&](const auto& kept) { return kept.second == std::pair(printer_id, job_id); });
}

void forget_password_of(const void* job) {
  const std::lock_guard hold(kept_lock);
  // The address is only compared, not dereferenced; an unknown one changes nothing.
  const auto kept = kept_jobs.find(job);
  if (kept != kept_jobs.end()) {
    kept_passwords.erase(kept->second);
    kept_jobs.erase(kept);
  }
}

}  // namespace ppm2pcl::printer_app
