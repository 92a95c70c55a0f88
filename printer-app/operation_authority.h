// Who may do what: the one table of authority for every IPP operation that the server answers.
// Each entry names who may do it:
// - anyone: every client, whoever and wherever it is, as a printer takes jobs from anyone;
// - owner: the owner of the job or subscription that the request names (request_owners.h),
//   or an administrator;
// - administrator: root, or a member of the administrators' group (admin_access.h).
// An operation that is not in the table is an administrator's. The web pages follow the same
// rule: the status pages are open to all, and every page that changes something and every
// form are an administrator's (web_login_guard.cpp, web_form_guard.cpp).
#pragma once

#include <cups/ipp.h>

#include <span>
#include <string_view>

namespace ppm2pcl::printer_app {

enum class Who { anyone, owner, administrator };

struct OperationRule {
  ipp_op_t operation;
  Who who;
};

// Every IPP operation that PAPPL answers, with who may ask for it.
std::span<const OperationRule> operation_rules();

// Who may ask for `operation`: its entry, or administrator where it has none.
Who who_may(ipp_op_t operation);

// The short name of `who` for logs and messages: "anyone", "the owner", "an administrator".
std::string_view who_name(Who who);

}  // namespace ppm2pcl::printer_app
