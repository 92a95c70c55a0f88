#include "access/operation_authority.h"

#include <algorithm>
#include <array>
#include <string>

namespace ppm2pcl::printer_app {

namespace {

// Printing, validating, the Get operations and Identify-Printer are open to all; a job's and a
// subscription's own changes are their owners'; what a printer accepts, its state and its
// queue are an administrator's, as are the system's printers and settings.
constexpr std::array operations{
    // Printing.
    OperationRule{IPP_OP_PRINT_JOB, Who::anyone},
    OperationRule{IPP_OP_VALIDATE_JOB, Who::anyone},
    OperationRule{IPP_OP_CREATE_JOB, Who::anyone},
    OperationRule{IPP_OP_SEND_DOCUMENT, Who::owner},
    OperationRule{IPP_OP_CLOSE_JOB, Who::owner},
    // Reading.
    OperationRule{IPP_OP_GET_JOB_ATTRIBUTES, Who::anyone},
    OperationRule{IPP_OP_GET_JOBS, Who::anyone},
    OperationRule{IPP_OP_GET_PRINTER_ATTRIBUTES, Who::anyone},
    OperationRule{IPP_OP_GET_PRINTER_SUPPORTED_VALUES, Who::anyone},
    OperationRule{IPP_OP_GET_PRINTERS, Who::anyone},
    OperationRule{IPP_OP_GET_SYSTEM_ATTRIBUTES, Who::anyone},
    OperationRule{IPP_OP_CUPS_GET_DEFAULT, Who::anyone},
    OperationRule{IPP_OP_CUPS_GET_PRINTERS, Who::anyone},
    OperationRule{IPP_OP_GET_SUBSCRIPTION_ATTRIBUTES, Who::anyone},
    OperationRule{IPP_OP_GET_SUBSCRIPTIONS, Who::anyone},
    OperationRule{IPP_OP_GET_NOTIFICATIONS, Who::anyone},
    OperationRule{IPP_OP_IDENTIFY_PRINTER, Who::anyone},
    // A job's own changes.
    OperationRule{IPP_OP_CANCEL_JOB, Who::owner},
    // Open to all, and it cancels the requester's own jobs alone.
    OperationRule{IPP_OP_CANCEL_MY_JOBS, Who::anyone},
    OperationRule{IPP_OP_HOLD_JOB, Who::owner},
    OperationRule{IPP_OP_RELEASE_JOB, Who::owner},
    OperationRule{IPP_OP_SET_JOB_ATTRIBUTES, Who::owner},
    // Subscriptions: anyone makes them (a bounded number a client), their owners end them.
    OperationRule{IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS, Who::anyone},
    OperationRule{IPP_OP_CREATE_JOB_SUBSCRIPTIONS, Who::anyone},
    OperationRule{IPP_OP_CREATE_SYSTEM_SUBSCRIPTIONS, Who::anyone},
    OperationRule{IPP_OP_RENEW_SUBSCRIPTION, Who::owner},
    OperationRule{IPP_OP_CANCEL_SUBSCRIPTION, Who::owner},
    // What a printer accepts, its state and its queue.
    OperationRule{IPP_OP_CANCEL_CURRENT_JOB, Who::administrator},
    OperationRule{IPP_OP_CANCEL_JOBS, Who::administrator},
    OperationRule{IPP_OP_PURGE_JOBS, Who::administrator},
    OperationRule{IPP_OP_PAUSE_PRINTER, Who::administrator},
    OperationRule{IPP_OP_PAUSE_PRINTER_AFTER_CURRENT_JOB, Who::administrator},
    OperationRule{IPP_OP_RESUME_PRINTER, Who::administrator},
    OperationRule{IPP_OP_DISABLE_PRINTER, Who::administrator},
    OperationRule{IPP_OP_ENABLE_PRINTER, Who::administrator},
    OperationRule{IPP_OP_HOLD_NEW_JOBS, Who::administrator},
    OperationRule{IPP_OP_RELEASE_HELD_NEW_JOBS, Who::administrator},
    OperationRule{IPP_OP_SET_PRINTER_ATTRIBUTES, Who::administrator},
    // The system: its printers and settings.
    OperationRule{IPP_OP_CREATE_PRINTER, Who::administrator},
    OperationRule{IPP_OP_DELETE_PRINTER, Who::administrator},
    OperationRule{IPP_OP_SET_SYSTEM_ATTRIBUTES, Who::administrator},
    OperationRule{IPP_OP_DISABLE_ALL_PRINTERS, Who::administrator},
    OperationRule{IPP_OP_ENABLE_ALL_PRINTERS, Who::administrator},
    OperationRule{IPP_OP_PAUSE_ALL_PRINTERS, Who::administrator},
    OperationRule{IPP_OP_PAUSE_ALL_PRINTERS_AFTER_CURRENT_JOB, Who::administrator},
    OperationRule{IPP_OP_RESUME_ALL_PRINTERS, Who::administrator},
    OperationRule{IPP_OP_SHUTDOWN_ALL_PRINTERS, Who::administrator},
};

// The pages of the server itself that anyone sees, and those of each printer ("/NAME/...").
constexpr std::array<std::string_view, 4> public_pages = {"/", "/favicon.png", "/navicon.png",
                                                          "/style.css"};
// A printer's jobs page is not among them: it shows every user's jobs, and cancels them.
constexpr std::array<std::string_view, 5> public_printer_pages = {"", "supplies", "icon-sm.png",
                                                                  "icon-md.png", "icon-lg.png"};

}  // namespace

Who page_viewer(pappl_system_t* system, std::string_view path) {
  if (std::find(public_pages.begin(), public_pages.end(), path) != public_pages.end()) {
    return Who::anyone;
  }
  // "/NAME", "/NAME/" or "/NAME/page", for a printer that exists.
  if (path.size() < 2 || path.front() != '/') {
    return Who::administrator;
  }
  const std::string_view rest = path.substr(1);
  const std::size_t slash = rest.find('/');
  const std::string_view name = rest.substr(0, slash);
  const std::string_view page = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
  const std::string resource = "/ipp/print/" + std::string(name);
  if (std::find(public_printer_pages.begin(), public_printer_pages.end(), page) !=
          public_printer_pages.end() &&
      papplSystemFindPrinter(system, resource.c_str(), 0, nullptr) != nullptr) {
    return Who::anyone;
  }
  return Who::administrator;
}

std::span<const OperationRule> operation_rules() {
  return operations;
}

Who who_may(ipp_op_t operation) {
  const auto* found =
      std::find_if(operations.begin(), operations.end(),
                   [&](const OperationRule& rule) { return rule.operation == operation; });
  return found != operations.end() ? found->who : Who::administrator;
}

std::string_view who_name(Who who) {
  switch (who) {
    case Who::anyone:
      return "anyone";
    case Who::owner:
      return "the owner";
    case Who::administrator:
      break;
  }
  return "an administrator";
}

}  // namespace ppm2pcl::printer_app
