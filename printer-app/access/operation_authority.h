// Who may do what: the one table of authority for every IPP operation that the server answers.
// Each entry names who may do it:
// - anyone: every client, whoever and wherever it is, as a printer takes jobs from anyone;
// - owner: the owner of the job or subscription that the request names (request_owners.h),
//   or an administrator;
// - administrator: root, or a member of the administrators' group (admin_access.h).
// An operation that is not in the table is an administrator's. The web pages follow the same
// rule: the status pages and what they are drawn with are open to all, every other page is an
// administrator's (unchecked_answers.cpp, open_web_pages.cpp), and so is every form
// (unchecked_web_forms.cpp).
#pragma once

#include <cups/ipp.h>
#include <pappl/pappl.h>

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

// Who may see the web page or file at `path` (without its query) of `system`: anyone for the
// home page, a printer's page and its supplies, the style sheet and the icons; an
// administrator for every other, a printer's jobs page among them.
Who page_viewer(pappl_system_t* system, std::string_view path);

// The short name of `who` for logs and messages: "anyone", "the owner", "an administrator".
std::string_view who_name(Who who);

}  // namespace ppm2pcl::printer_app
