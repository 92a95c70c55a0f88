// PAPPL 1.3.1 asks too little authority of its IPP operations, and in places none:
// - it checks Disable-Printer, Enable-Printer and Cancel-Current-Job against the printer's
//   printing group, which is not set, so every client passes; Cancel-Current-Job names no job,
//   so no owner check runs either;
// - Cancel-My-Jobs cancels every job of the printer for an administrator, and refuses anyone
//   else with an HTTP 403 followed by an IPP successful-ok (1.4.9 still does both);
// - a job's owner is the requesting-user-name that its client sent, whatever the local
//   socket's peer or the login says, and anyone who sends that name owns the job;
// - anyone cancels or renews anyone's subscription, and one client may take all of them;
// - Get-Jobs and Get-Job-Attributes show every job's owner, name and host to anyone;
// - Release-Job of a job held before its first document starts it without one, and the
//   server falls.
// PAPPL hands every request that it has read and validated to _papplSystemProcessIPP,
// _papplPrinterProcessIPP or _papplJobProcessIPP, and makes each job with _papplJobCreate and
// each subscription with papplSubscriptionCreate, all through the dynamic linker, so the
// program's own definitions stand in for them. Each request is first held to its origin and
// its bounds (request_origin.h, request_bounds.h), then to the table of operation_authority.h,
// with owners as request_owners.h knows them; what the table allows runs under a grant that
// PAPPL's own checks honour. Drop it once PAPPL checks its operations, owners and
// subscriptions itself; 1.4.9 has each of these faults but the printing group's.
// No release mends the others yet.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/admin_access.h"
#include "access/operation_authority.h"
#include "access/request_bounds.h"
#include "access/request_origin.h"
#include "access/request_owners.h"
#include "access/single_answer.h"
#include "documents/document_passwords.h"
#include "drivers/cancelled_jobs.h"
#include "drivers/raw_pcl.h"
#include "pappl_fixes/fix_table.h"
#include "pappl_fixes/job_abort_deadlock.h"
#include "web/job_reasons.h"

namespace {

using namespace ppm2pcl::printer_app;

using Dispatch = void (*)(pappl_client_t*);

// The subscriptions that one client may hold at once, of the 100 that PAPPL keeps in all.
constexpr std::size_t subscriptions_per_client = 10;

// The requester of the job or subscription that this thread makes, while it makes it.
thread_local const Requester* maker = nullptr;

Dispatch next_function(const char* name) {
  return reinterpret_cast<Dispatch>(dlsym(RTLD_NEXT, name));
}

void refuse(pappl_client_t* client, ipp_status_t status, const std::string& reason) {
  papplLogClient(client, PAPPL_LOGLEVEL_WARN, "%s refused: %s.",
                 ippOpString(papplClientGetOperation(client)), reason.c_str());
  papplClientRespondIPP(client, status, "%s.", reason.c_str());
}

// A refusal for want of authority: a login asked for, or TLS, as HTTP answers of their own
// (clients log in or turn TLS on and ask again); otherwise client-error-forbidden.
void refuse(pappl_client_t* client, const Authority& authority) {
  if (authority.status == HTTP_STATUS_UNAUTHORIZED ||
      authority.status == HTTP_STATUS_UPGRADE_REQUIRED) {
    answer_over_http(client, authority.status);
    return;
  }
  papplClientRespondIPP(client, IPP_STATUS_ERROR_FORBIDDEN, "%s.", authority.reason.c_str());
}

bool is_subscription_creation(ipp_op_t operation) {
  return operation == IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS ||
         operation == IPP_OP_CREATE_JOB_SUBSCRIPTIONS ||
         operation == IPP_OP_CREATE_SYSTEM_SUBSCRIPTIONS;
}

bool makes_a_job(ipp_op_t operation) {
  return operation == IPP_OP_PRINT_JOB || operation == IPP_OP_CREATE_JOB;
}

int printer_id(pappl_client_t* client) {
  pappl_printer_t* printer = papplClientGetPrinter(client);
  return printer != nullptr ? papplPrinterGetID(printer) : 0;
}

// The owner of what an owner's operation acts on, or none where it names nothing that exists
// (PAPPL then answers the request as it would).
struct Target {
  bool exists = false;
  std::optional<Requester> owner;
};

Target target_of(pappl_client_t* client) {
  if (pappl_job_t* job = papplClientGetJob(client)) {
    return {true, job_owner(printer_id(client), papplJobGetID(job))};
  }
  ipp_attribute_t* subscription =
      ippFindAttribute(papplClientGetRequest(client), "notify-subscription-id", IPP_TAG_INTEGER);
  if (subscription != nullptr) {
    const int id = ippGetInteger(subscription, 0);
    if (papplSystemFindSubscription(papplClientGetSystem(client), id) != nullptr) {
      return {true, subscription_owner(id)};
    }
  }
  return {};
}

// Cancel-My-Jobs: the requester's own active jobs, or those of its job-ids, each of which must
// be the requester's (an administrator's may be anyone's).
void cancel_my_jobs(pappl_client_t* client, const Requester& requester) {
  pappl_printer_t* printer = papplClientGetPrinter(client);
  std::vector<int> ids;
  if (ipp_attribute_t* listed =
          ippFindAttribute(papplClientGetRequest(client), "job-ids", IPP_TAG_INTEGER)) {
    for (int index = 0; index < ippGetCount(listed); ++index) {
      ids.push_back(ippGetInteger(listed, index));
    }
  } else {
    papplPrinterIterateActiveJobs(
        printer,
        [](pappl_job_t* job, void* data) {
          static_cast<std::vector<int>*>(data)->push_back(papplJobGetID(job));
        },
        &ids, 1, 0);
  }
  const bool listed =
      ippFindAttribute(papplClientGetRequest(client), "job-ids", IPP_TAG_INTEGER) != nullptr;
  std::vector<pappl_job_t*> mine;
  for (const int id : ids) {
    pappl_job_t* job = papplPrinterFindJob(printer, id);
    if (job == nullptr) {
      refuse(client, IPP_STATUS_ERROR_NOT_FOUND, "job " + std::to_string(id) + " does not exist");
      return;
    }
    const std::optional<Requester> owner = job_owner(papplPrinterGetID(printer), id);
    if (owner && is_owner(requester, *owner)) {
      mine.push_back(job);
    } else if (listed) {
      refuse(client, IPP_STATUS_ERROR_NOT_AUTHORIZED,
             "job " + std::to_string(id) + " is not the requester's own");
      return;
    }
  }
  for (pappl_job_t* job : mine) {
    papplJobCancel(job);
  }
  papplClientRespondIPP(client, IPP_STATUS_OK, nullptr);
}

// Removes the owner, the name and the host of each job in the answer that is not the
// requester's, for anyone but an administrator, as CUPS does by default; its job-state-message,
// which names the document, says "withheld" in place of the name.
void withhold_private_values(pappl_client_t* client, const Requester& requester) {
  ipp_t* response = papplClientGetResponse(client);
  struct JobGroup {
    int id = 0;
    std::vector<ipp_attribute_t*> private_values;
    ipp_attribute_t* message = nullptr;
  };
  std::vector<JobGroup> groups;
  for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute != nullptr;
       attribute = ippNextAttribute(response)) {
    const char* name = ippGetName(attribute);
    if (ippGetGroupTag(attribute) != IPP_TAG_JOB || name == nullptr) {
      if (!groups.empty() && groups.back().id != 0) {
        groups.emplace_back();
      }
      continue;
    }
    if (groups.empty()) {
      groups.emplace_back();
    }
    const std::string_view attribute_name = name;
    if (attribute_name == "job-id") {
      groups.back().id = ippGetInteger(attribute, 0);
    } else if (attribute_name == "job-name" || attribute_name == "job-originating-user-name" ||
               attribute_name == "job-originating-host-name") {
      groups.back().private_values.push_back(attribute);
    } else if (attribute_name == "job-state-message") {
      groups.back().message = attribute;
    }
  }
  std::optional<bool> administrator;
  for (JobGroup& group : groups) {
    if (group.private_values.empty() && group.message == nullptr) {
      continue;
    }
    const std::optional<Requester> owner = job_owner(printer_id(client), group.id);
    if (owner && is_owner(requester, *owner)) {
      continue;
    }
    if (!administrator) {
      administrator = is_administrator(client);
    }
    if (*administrator) {
      return;
    }
    for (ipp_attribute_t* attribute : group.private_values) {
      ippDeleteAttribute(response, attribute);
    }
    pappl_printer_t* printer = papplClientGetPrinter(client);
    pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, group.id) : nullptr;
    if (group.message != nullptr && job != nullptr) {
      ippSetString(response, &group.message, 0, shown_job_message(job, true).c_str());
    }
  }
}

// Adds job-id to the request's requested-attributes, where they name attributes without it.
void ask_for_job_ids(ipp_t* request) {
  ipp_attribute_t* requested = ippFindAttribute(request, "requested-attributes", IPP_TAG_KEYWORD);
  if (requested == nullptr) {
    return;
  }
  for (int index = 0; index < ippGetCount(requested); ++index) {
    const std::string_view name = ippGetString(requested, index, nullptr);
    if (name == "job-id" || name == "all" || name == "job-description") {
      return;
    }
  }
  ippSetString(request, &requested, ippGetCount(requested), "job-id");
}

// Holds the request to its origin, its bounds and the table; carries it out where allowed.
void carry_out(pappl_client_t* client, Dispatch pappls) {
  begin_answer(client);
  if (pappls == nullptr) {
    refuse(client, IPP_STATUS_ERROR_INTERNAL, "the server cannot carry out IPP requests");
    return;
  }
  ipp_t* request = papplClientGetRequest(client);
  if (std::optional<std::string> host = foreign_host(client)) {
    refuse(client, IPP_STATUS_ERROR_FORBIDDEN, *host);
    return;
  }
  if (std::optional<std::string> origin = foreign_origin(client)) {
    refuse(client, IPP_STATUS_ERROR_FORBIDDEN, *origin);
    return;
  }
  if (std::optional<std::string> oversized = oversized_request(request)) {
    refuse(client, IPP_STATUS_ERROR_REQUEST_ENTITY, *oversized);
    return;
  }
  remove_repeated_requests(request);
  if (std::optional<std::string> refusal = request_password_refusal()) {
    refuse(client, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, *refusal);
    return;
  }

  const ipp_op_t operation = papplClientGetOperation(client);
  std::optional<Requester> requester;
  const auto who = who_may(operation);
  if (who == Who::administrator) {
    const Authority authority = admin_authority(client);
    if (authority.status != HTTP_STATUS_CONTINUE) {
      refuse(client, authority);
      return;
    }
  } else if (who == Who::owner || makes_a_job(operation) || is_subscription_creation(operation) ||
             operation == IPP_OP_CANCEL_MY_JOBS || operation == IPP_OP_GET_JOBS ||
             operation == IPP_OP_GET_JOB_ATTRIBUTES) {
    requester = requester_of(client);
  }
  if (who == Who::owner) {
    const Target target = target_of(client);
    if (target.exists && !(target.owner && is_owner(*requester, *target.owner))) {
      const Authority authority = admin_authority(client);
      if (authority.status != HTTP_STATUS_CONTINUE) {
        refuse(client, authority.status == HTTP_STATUS_FORBIDDEN
                           ? Authority{HTTP_STATUS_FORBIDDEN,
                                       "only its owner or an administrator may do that"}
                           : authority);
        return;
      }
    }
  }
  if ((operation == IPP_OP_PRINT_JOB || operation == IPP_OP_SEND_DOCUMENT ||
       operation == IPP_OP_VALIDATE_JOB) &&
      !raw_pcl_allowed()) {
    ipp_attribute_t* format = ippFindAttribute(request, "document-format", IPP_TAG_MIMETYPE);
    if (format != nullptr &&
        std::string_view(ippGetString(format, 0, nullptr)) == "application/vnd.hp-pcl") {
      refuse(client, IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED, raw_pcl_refusal);
      return;
    }
  }
  if (operation == IPP_OP_RELEASE_JOB && papplClientGetJob(client) != nullptr &&
      papplJobGetFilename(papplClientGetJob(client)) == nullptr) {
    // PAPPL 1.3.1 starts a released job that has no document yet, and the server falls.
    refuse(client, IPP_STATUS_ERROR_NOT_POSSIBLE, "the job has no document yet");
    return;
  }
  if (operation == IPP_OP_CANCEL_MY_JOBS) {
    cancel_my_jobs(client, *requester);
    return;
  }
  if (is_subscription_creation(operation) &&
      subscriptions_of(papplClientGetSystem(client), *requester) >= subscriptions_per_client) {
    refuse(
        client, IPP_STATUS_ERROR_TOO_MANY_SUBSCRIPTIONS,
        "a client may hold " + std::to_string(subscriptions_per_client) + " subscriptions at once");
    return;
  }
  if (operation == IPP_OP_SEND_DOCUMENT && papplClientGetJob(client) != nullptr) {
    keep_request_password(printer_id(client), papplJobGetID(papplClientGetJob(client)),
                          papplClientGetJob(client));
  }
  if (requester && requester->verified && makes_a_job(operation)) {
    // PAPPL names the job's owner after the client's user where one is set.
    papplClientSetUsername(client, requester->name.c_str());
  }
  if (operation == IPP_OP_GET_JOBS || operation == IPP_OP_GET_JOB_ATTRIBUTES) {
    // Each job's values are told apart by its job-id: the answer holds it.
    ask_for_job_ids(request);
  }
  {
    const RequestGrant grant(client);
    // A request may hold the system's lock while it waits for a printer's, which a job's abort
    // must not meet (job_abort_deadlock.h).
    const PrinterWork work;
    maker = requester ? &*requester : nullptr;
    // A cancel that meets its job's start stays a cancel (cancelled_jobs.h).
    pappl_job_t* cancelled =
        operation == IPP_OP_CANCEL_JOB && fault_present(PapplFault::cancel_lost_at_start)
            ? papplClientGetJob(client)
            : nullptr;
    note_cancel(cancelled);
    pappls(client);
    settle_cancel(cancelled);
    maker = nullptr;
  }
  if (operation == IPP_OP_GET_JOBS || operation == IPP_OP_GET_JOB_ATTRIBUTES) {
    withhold_private_values(client, *requester);
  }
}

}  // namespace

extern "C" void _papplSystemProcessIPP(pappl_client_t* client) {
  static const Dispatch pappls = next_function("_papplSystemProcessIPP");
  carry_out(client, pappls);
}

extern "C" void _papplPrinterProcessIPP(pappl_client_t* client) {
  static const Dispatch pappls = next_function("_papplPrinterProcessIPP");
  carry_out(client, pappls);
}

extern "C" void _papplJobProcessIPP(pappl_client_t* client) {
  static const Dispatch pappls = next_function("_papplJobProcessIPP");
  carry_out(client, pappls);
}

extern "C" pappl_job_t* _papplJobCreate(pappl_printer_t* printer, int job_id, const char* username,
                                        const char* format, const char* job_name, ipp_t* attrs) {
  using CreateJob =
      pappl_job_t* (*)(pappl_printer_t*, int, const char*, const char*, const char*, ipp_t*);
  static const auto pappls = reinterpret_cast<CreateJob>(dlsym(RTLD_NEXT, "_papplJobCreate"));
  if (pappls == nullptr) {
    return nullptr;
  }
  pappl_job_t* job = pappls(printer, job_id, username, format, job_name, attrs);
  if (job != nullptr && maker != nullptr) {
    record_job_owner(papplPrinterGetID(printer), papplJobGetID(job), *maker);
  }
  if (job != nullptr) {
    // Print-Job's document comes with its password, which the job keeps.
    keep_request_password(papplPrinterGetID(printer), papplJobGetID(job), job);
  }
  return job;
}

extern "C" pappl_subscription_t* papplSubscriptionCreate(
    pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job, int sub_id,
    pappl_event_t events, const char* username, const char* natural_language, const void* data,
    size_t datalen, int interval, int lease) {
  using CreateSubscription =
      pappl_subscription_t* (*)(pappl_system_t*, pappl_printer_t*, pappl_job_t*, int, pappl_event_t,
                                const char*, const char*, const void*, size_t, int, int);
  static const auto pappls =
      reinterpret_cast<CreateSubscription>(dlsym(RTLD_NEXT, "papplSubscriptionCreate"));
  if (pappls == nullptr) {
    return nullptr;
  }
  pappl_subscription_t* subscription = pappls(system, printer, job, sub_id, events, username,
                                              natural_language, data, datalen, interval, lease);
  if (subscription != nullptr && maker != nullptr) {
    record_subscription_owner(papplSubscriptionGetID(subscription), *maker);
  }
  return subscription;
}
